package recmodule;

import java.io.ByteArrayInputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Random;
import javax.xml.parsers.DocumentBuilder;
import javax.xml.parsers.DocumentBuilderFactory;
import org.w3c.dom.Document;
import org.w3c.dom.Element;

/**
 * Any text the module puts into its XML, as an element's text or an attribute's value, comes
 * back unchanged from the file it writes, and the file is XML 1.0 that a strict parser reads:
 * control characters, lone surrogates, non-characters, XML's own markup characters and text
 * that looks like an escape included. Seed: first argument, default fixed.
 */
public final class XmlRoundTripTest {
    private static final int ROUNDS = 3000;
    private static DocumentBuilder STRICT;
    private static Document parsed; // by strictProblem

    // Pieces chosen more often than their share of random characters would give them.
    private static final String[] PIECES = {"<", ">", "&", "\"", "'", "]]>", "&amp;", "&#1;", "\\", "\\\\", "\\u0041",
            "\\u00", "\\uZZZZ", "#text", " ", "\t", "\n", "\r", "\r\n", "\u0000", "\u0001", "\u001b", "\u007f", "\u0085",
            "\u009f", "\u00e9", "\u2028", "\ud800", "\udc00", "\ud83c\udfb5", "\ufffe", "\uffff", "\ufffd", "escaped"};

    public static void main(String[] args) throws Exception {
        long seed = args.length > 0 ? Long.parseLong(args[0]) : 20261213L;
        Random random = new Random(seed);
        STRICT = DocumentBuilderFactory.newInstance().newDocumentBuilder();
        Path folder = Files.createTempDirectory("xml-round-trip");
        Path file = folder.resolve("round-trip.xml");
        int failures = 0;
        try {
            for (int round = 0; round < ROUNDS && failures < 10; round++) {
                String text = randomText(random);
                String value = randomText(random);
                String second = random.nextBoolean() ? randomText(random) : "plain";

                Document doc = Xml.newDocument();
                Element root = doc.createElement("captures");
                doc.appendChild(root);
                Element capture = Xml.child(root, "capture", text);
                Xml.setAttribute(capture, "outputPath", value);
                Xml.setAttribute(capture, "type", second);
                // Every tenth round through the file, as the module saves and reads its list.
                boolean throughFile = round % 10 == 0;
                byte[] bytes = Xml.bytes(doc);
                if (throughFile) {
                    Xml.writeAtomically(doc, file);
                    bytes = Files.readAllBytes(file);
                }

                String problem = strictProblem(bytes);
                if (problem == null) {
                    Document read = throughFile ? Xml.read(file) : parsed;
                    Element back = (Element) read.getDocumentElement().getElementsByTagName("capture").item(0);
                    if (!Xml.text(back).equals(text))
                        problem = "element text came back as " + shown(Xml.text(back));
                    else if (!Xml.attribute(back, "outputPath").equals(value))
                        problem = "attribute came back as " + shown(Xml.attribute(back, "outputPath"));
                    else if (!Xml.attribute(back, "type").equals(second))
                        problem = "second attribute came back as " + shown(Xml.attribute(back, "type"));
                }
                if (problem != null) {
                    failures++;
                    System.err.println("Seed " + seed + ", round " + round + ": text " + shown(text) + ", attribute "
                                       + shown(value) + ", second " + shown(second) + ": " + problem);
                }
            }
        } finally {
            Files.deleteIfExists(file);
            Files.deleteIfExists(folder);
        }
        if (failures > 0)
            System.exit(1);
        System.out.println(ROUNDS + " round trips, seed " + seed);
    }

    /** Why the bytes are not a well-formed XML 1.0 document of only valid characters, or null. */
    private static String strictProblem(byte[] bytes) {
        String text = new String(bytes, StandardCharsets.UTF_8);
        if (!java.util.Arrays.equals(text.getBytes(StandardCharsets.UTF_8), bytes))
            return "the file is not UTF-8";
        for (int i = 0; i < text.length(); i = text.offsetByCodePoints(i, 1)) {
            int c = text.codePointAt(i);
            boolean allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF)
                              || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
            if (!allowed)
                return "the file holds U+" + Integer.toHexString(c) + ", which XML 1.0 does not allow";
        }
        try {
            parsed = STRICT.parse(new ByteArrayInputStream(bytes));
            return null;
        } catch (Exception e) {
            return "the file does not parse: " + e.getMessage();
        }
    }

    private static String randomText(Random random) {
        StringBuilder text = new StringBuilder();
        int parts = random.nextInt(12);
        for (int i = 0; i < parts; i++) {
            switch (random.nextInt(4)) {
                case 0 -> text.append(PIECES[random.nextInt(PIECES.length)]);
                case 1 -> text.append((char) random.nextInt(0x80));
                case 2 -> text.append((char) random.nextInt(0x10000));
                default -> text.append("/home/teacher/Recordings/Lesson ").append(random.nextInt(100));
            }
        }
        return text.toString();
    }

    private static String shown(String text) {
        StringBuilder out = new StringBuilder("\"");
        for (char c : text.toCharArray())
            out.append(c >= 0x20 && c < 0x7f ? String.valueOf(c) : String.format("\\u%04x", (int) c));
        return out.append('"').toString();
    }
}
