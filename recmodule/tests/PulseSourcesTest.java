package recmodule;

import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.Random;

/**
 * The reader of "pactl list sources": every source of a well-formed listing comes back with its
 * name and the description the program shows, whatever else the listing holds (properties,
 * ports, CR LF line ends); any text at all, a listing cut short or shuffled, or random bytes,
 * never makes it throw. Seed: first argument, default fixed.
 */
public final class PulseSourcesTest {
    private static final int ROUNDS = 3000;
    private static final String[] WORDS = {"alsa_input", "pci-0000_00_1f.3", "analog-stereo", "Monitor of", "Built-in",
            "Audio", "Name:", "Description:", "Source #", "Monitor of Sink:", "n/a", "USB", "Mikrofon \u00fc", "\u20ac",
            "\ud83c\udfb5", "\u00e9cole", "#", ":", "=", "\"", "\\", "\t"};

    private record Expected(String name, String shown) {
    }

    private static long seed;
    private static int failures;

    public static void main(String[] args) {
        seed = args.length > 0 ? Long.parseLong(args[0]) : 20261213L;
        Random random = new Random(seed);
        for (int round = 0; round < ROUNDS && failures < 10; round++) {
            List<Expected> expected = new ArrayList<>();
            String listing = listing(random, expected);
            List<PulseSources.Source> read = parse(listing, round);
            if (read != null)
                check(round, listing, read, expected);

            List<String> lines = new ArrayList<>(List.of(listing.split("\n", -1)));
            switch (random.nextInt(3)) {
                case 0 -> parse(listing.substring(0, random.nextInt(listing.length() + 1)), round);
                case 1 -> {
                    java.util.Collections.shuffle(lines, random);
                    parse(String.join("\n", lines), round);
                }
                default -> parse(noise(random), round);
            }
        }
        if (failures > 0)
            System.exit(1);
        System.out.println(ROUNDS + " listings, seed " + seed);
    }

    /** A listing as pactl writes it, with the sources it holds added to `expected`. */
    private static String listing(Random random, List<Expected> expected) {
        String end = random.nextInt(4) == 0 ? "\r\n" : "\n";
        StringBuilder text = new StringBuilder();
        int count = random.nextInt(5);
        for (int i = 0; i < count; i++) {
            String name = word(random, true).replace(' ', '_') + "." + i;
            String description = random.nextInt(6) == 0 ? "" : word(random, false);
            boolean monitor = random.nextBoolean();
            String shown = description.isEmpty() ? name : description;
            if (monitor && !shown.startsWith("Monitor of"))
                shown = "Monitor of " + shown;
            expected.add(new Expected(name, shown));
            if (i > 0)
                text.append(end);
            text.append("Source #").append(random.nextInt(100)).append(end);
            text.append("\tState: SUSPENDED").append(end);
            text.append("\tName: ").append(name).append(end);
            text.append("\tDescription: ").append(description).append(end);
            text.append("\tDriver: module-null-sink.c").append(end);
            text.append("\tSample Specification: s16le 2ch 44100Hz").append(end);
            text.append("\tVolume: front-left: 65536 / 100% / 0.00 dB,   front-right: 65536 / 100% / 0.00 dB")
                    .append(end);
            text.append("\t        balance 0.00").append(end);
            text.append("\tMonitor of Sink: ").append(monitor ? "sink_" + i : "n/a").append(end);
            text.append("\tProperties:").append(end);
            text.append("\t\tdevice.description = \"Name: ").append(word(random, false)).append('"').append(end);
            text.append("\t\tnode.name = \"Description: ").append(word(random, false)).append('"').append(end);
            text.append("\tPorts:").append(end);
            text.append("\t\tanalog-input-mic: Microphone (type: Mic, priority: 8700, available)").append(end);
            text.append("\tFormats:").append(end);
            text.append("\t\tpcm").append(end);
        }
        return text.toString();
    }

    private static void check(int round, String listing, List<PulseSources.Source> read, List<Expected> expected) {
        if (read.size() != expected.size()) {
            fail(round, listing, read.size() + " sources read, " + expected.size() + " listed");
            return;
        }
        for (int i = 0; i < read.size(); i++) {
            PulseSources.Source s = read.get(i);
            Expected e = expected.get(i);
            if (!s.name().equals(e.name) || !s.description().equals(e.shown) || s.id() != PulseSources.idOf(e.name)
                    || s.id() <= 0)
                fail(round, listing, "source " + i + " read as " + s + ", expected " + e);
        }
    }

    private static List<PulseSources.Source> parse(String text, int round) {
        try {
            List<PulseSources.Source> read = PulseSources.parse(text);
            for (PulseSources.Source s : read)
                if (s.name() == null || s.description() == null || s.id() <= 0)
                    fail(round, text, "a source without name, description or id: " + s);
            return read;
        } catch (RuntimeException e) {
            fail(round, text, "threw " + e);
            return null;
        }
    }

    /** Words without blanks at either end, as pactl's fields are read. */
    private static String word(Random random, boolean nonEmpty) {
        StringBuilder text = new StringBuilder();
        int parts = random.nextInt(4) + (nonEmpty ? 1 : 0);
        for (int i = 0; i < parts; i++) {
            if (i > 0)
                text.append(' ');
            text.append(WORDS[random.nextInt(WORDS.length)]);
        }
        return text.toString().strip();
    }

    private static String noise(Random random) {
        StringBuilder text = new StringBuilder();
        int length = random.nextInt(400);
        for (int i = 0; i < length; i++) {
            int kind = random.nextInt(5);
            if (kind == 0)
                text.append(WORDS[random.nextInt(WORDS.length)]);
            else if (kind == 1)
                text.append(random.nextBoolean() ? '\n' : '\r');
            else
                text.append((char) random.nextInt(kind == 2 ? 0x80 : 0x10000));
        }
        return text.toString();
    }

    private static void fail(int round, String text, String problem) {
        failures++;
        StringBuilder shown = new StringBuilder();
        for (char c : text.toCharArray())
            shown.append(c == '\n' || (c >= 0x20 && c < 0x7f) ? String.valueOf(c)
                                                                : String.format(Locale.ROOT, "\\u%04x", (int) c));
        System.err.println("Seed " + seed + ", round " + round + ": " + problem + "\nListing:\n" + shown);
    }
}
