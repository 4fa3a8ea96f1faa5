package recmodule;

import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.Random;

/**
 * A command's query arguments: any text the program percent-encodes comes back unchanged, "+" and
 * other characters the program may leave as they are stand for themselves, the first of a
 * repeated name counts, a name without "=" has an empty value; a broken escape or bytes that are
 * not UTF-8 are reported, and no input makes the parser throw. Seed: first argument,
 * default fixed.
 */
public final class QueryArgumentsTest {
    private static final int ROUNDS = 4000;
    private static final String[] PIECES = {"&", "=", "+", "%", "%2", "%zz", "%%", "?", "#", " ", "/", "\\", "\u0000",
            "\u0001", "\u001b", "\n", "\r", "\u007f", "\u00e9", "\u20ac", "\ud83c\udfb5", "\ufffd", "captureId",
            "outputPath", "/home/teacher/Recordings/Lesson 1.m4a"};

    private static long seed;
    private static int failures;

    public static void main(String[] args) {
        seed = args.length > 0 ? Long.parseLong(args[0]) : 20261213L;
        Random random = new Random(seed);
        for (int round = 0; round < ROUNDS && failures < 10; round++) {
            wellFormed(random, round);
            anyText(random, round);
            brokenEscape(random, round);
        }
        fixedCases();
        if (failures > 0)
            System.exit(1);
        System.out.println(ROUNDS + " rounds, seed " + seed);
    }

    /** Arguments encoded as the program encodes them, or with only the characters that must be. */
    private static void wellFormed(Random random, int round) {
        Map<String, String> sent = new LinkedHashMap<>();
        int count = random.nextInt(6);
        for (int i = 0; i < count; i++)
            sent.putIfAbsent(randomText(random), randomText(random));
        boolean everything = random.nextBoolean();
        List<String> pairs = new ArrayList<>();
        for (Map.Entry<String, String> e : sent.entrySet()) {
            boolean bare = !e.getKey().isEmpty() && e.getValue().isEmpty() && random.nextInt(3) == 0;
            pairs.add(encode(e.getKey(), everything) + (bare ? "" : "=" + encode(e.getValue(), everything)));
            if (random.nextInt(5) == 0)
                pairs.add(encode(e.getKey(), everything) + "=" + encode("second " + randomText(random), everything));
            if (random.nextInt(8) == 0)
                pairs.add(""); // "&&"
        }
        String query = String.join("&", pairs);
        QueryArguments parsed = parse(query, round);
        if (parsed == null)
            return;
        if (parsed.problem() != null)
            fail(round, query, "a well-formed query is refused: " + parsed.problem());
        else if (!parsed.values().equals(sent))
            fail(round, query, "read as " + parsed.values() + ", sent " + sent);
    }

    /** Whatever the text, the parser answers; without "%" it is never refused and never changed. */
    private static void anyText(Random random, int round) {
        String query = randomText(random) + randomText(random);
        QueryArguments parsed = parse(query, round);
        if (parsed == null || query.indexOf('%') >= 0)
            return;
        if (parsed.problem() != null)
            fail(round, query, "refused without any escape: " + parsed.problem());
        Map<String, String> expected = new LinkedHashMap<>();
        for (String pair : query.split("&"))
            if (!pair.isEmpty()) {
                int eq = pair.indexOf('=');
                expected.putIfAbsent(eq < 0 ? pair : pair.substring(0, eq), eq < 0 ? "" : pair.substring(eq + 1));
            }
        if (!parsed.values().equals(expected))
            fail(round, query, "read as " + parsed.values() + ", expected " + expected);
    }

    /** A broken escape or a byte sequence that is not UTF-8, anywhere in a good query, is reported. */
    private static void brokenEscape(Random random, int round) {
        String[] broken = {"%", "%4", "%g0", "%0g", "%%41", "%FF", "%C3", "%C3%28", "%ED%A0%80", "%F4%90%80%80", "%80",
                "%E2%82"};
        String bad = broken[random.nextInt(broken.length)];
        // At the end of a name or value, so that what follows cannot complete it.
        String value = encode(randomText(random), random.nextBoolean()) + bad;
        String query = "captureId=cap1&" + (random.nextBoolean() ? "outputPath=" + value : value + "=x") + "&b=2";
        QueryArguments parsed = parse(query, round);
        if (parsed != null && parsed.problem() == null)
            fail(round, query, "a broken escape " + bad + " is not reported");
    }

    private static void fixedCases() {
        Object[][] cases = {
                {null, Map.of()},
                {"", Map.of()},
                {"a=1&b=2", Map.of("a", "1", "b", "2")},
                {"a=1&a=2", Map.of("a", "1")},
                {"a&b=", Map.of("a", "", "b", "")},
                {"a=x=y", Map.of("a", "x=y")},
                {"p=a+b%2Bc%20d", Map.of("p", "a+b+c d")},
                {"%6E%61me=%E2%82%AC%01", Map.of("name", "\u20ac\u0001")},
                {"=v", Map.of("", "v")},
        };
        for (Object[] c : cases) {
            QueryArguments parsed = parse((String) c[0], -1);
            if (parsed != null && (parsed.problem() != null || !parsed.values().equals(c[1])))
                fail(-1, (String) c[0], "read as " + parsed.values() + " (" + parsed.problem() + "), expected " + c[1]);
        }
    }

    private static QueryArguments parse(String query, int round) {
        try {
            QueryArguments parsed = QueryArguments.parse(query);
            if (parsed == null || parsed.values() == null) {
                fail(round, query, "no answer");
                return null;
            }
            return parsed;
        } catch (RuntimeException e) {
            fail(round, query, "threw " + e);
            return null;
        }
    }

    /** As the program encodes (every byte but letters, digits and "-._~"), or only what must be. */
    private static String encode(String text, boolean everything) {
        StringBuilder out = new StringBuilder();
        for (byte b : text.getBytes(StandardCharsets.UTF_8)) {
            int c = b & 0xff;
            boolean plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                            || "-._~".indexOf(c) >= 0 || (!everything && c > 0x20 && c < 0x7f && "&=%#".indexOf(c) < 0);
            out.append(plain ? String.valueOf((char) c) : String.format(Locale.ROOT, "%%%02X", c));
        }
        return out.toString();
    }

    /** Random text of whole characters (no lone surrogate: UTF-8 cannot carry one). */
    private static String randomText(Random random) {
        StringBuilder text = new StringBuilder();
        int parts = random.nextInt(6);
        for (int i = 0; i < parts; i++) {
            switch (random.nextInt(3)) {
                case 0 -> text.append(PIECES[random.nextInt(PIECES.length)]);
                case 1 -> text.append((char) random.nextInt(0x80));
                default -> {
                    int c = random.nextInt(0x110000);
                    if (c < 0xd800 || c > 0xdfff)
                        text.appendCodePoint(c);
                }
            }
        }
        return text.toString();
    }

    private static void fail(int round, String query, String problem) {
        failures++;
        StringBuilder shown = new StringBuilder();
        if (query != null)
            for (char c : query.toCharArray())
                shown.append(c >= 0x20 && c < 0x7f ? String.valueOf(c) : String.format(Locale.ROOT, "\\u%04x", (int) c));
        System.err.println("Seed " + seed + ", round " + round + ", query \"" + shown + "\": " + problem);
    }
}
