package recmodule;

import java.io.ByteArrayOutputStream;
import java.nio.ByteBuffer;
import java.nio.charset.CharacterCodingException;
import java.nio.charset.CodingErrorAction;
import java.nio.charset.StandardCharsets;
import java.util.HashMap;
import java.util.Map;

/**
 * The arguments of a command: the URL's query, name=value pairs joined by "&", names and values
 * percent-encoded UTF-8. A literal "+" stays a plus sign (the program encodes a blank as %20); a
 * pair without "=" has an empty value; of a name given twice, the first value counts. Parsing
 * never throws: a "%" without two hex digits after it, or bytes that are not UTF-8, make the
 * query unreadable, which `problem` says (the "%" then stands for itself, and a bad byte for
 * U+FFFD).
 */
record QueryArguments(Map<String, String> values, String problem) {
    static QueryArguments parse(String rawQuery) {
        Map<String, String> values = new HashMap<>();
        String problem = null;
        if (rawQuery == null)
            return new QueryArguments(values, null);
        for (String pair : rawQuery.split("&", -1)) {
            if (pair.isEmpty())
                continue;
            int eq = pair.indexOf('=');
            Decoded name = decode(eq < 0 ? pair : pair.substring(0, eq));
            Decoded value = decode(eq < 0 ? "" : pair.substring(eq + 1));
            if (problem == null)
                problem = name.problem != null ? name.problem : value.problem;
            values.putIfAbsent(name.text, value.text);
        }
        return new QueryArguments(values, problem);
    }

    private record Decoded(String text, String problem) {
    }

    private static Decoded decode(String encoded) {
        ByteArrayOutputStream bytes = new ByteArrayOutputStream(encoded.length());
        String problem = null;
        for (int i = 0; i < encoded.length(); i++) {
            char c = encoded.charAt(i);
            int high = c == '%' && i + 2 < encoded.length() ? hex(encoded.charAt(i + 1)) : -1;
            int low = high >= 0 ? hex(encoded.charAt(i + 2)) : -1;
            if (c == '%' && low >= 0) {
                bytes.write(high * 16 + low);
                i += 2;
                continue;
            }
            if (c == '%' && problem == null)
                problem = "\"%\" without two hex digits in \"" + encoded + "\"";
            // Anything else stands for itself, as UTF-8.
            int end = Character.isHighSurrogate(c) && i + 1 < encoded.length()
                              && Character.isLowSurrogate(encoded.charAt(i + 1)) ? i + 2 : i + 1;
            bytes.writeBytes(encoded.substring(i, end).getBytes(StandardCharsets.UTF_8));
            i = end - 1;
        }
        try {
            String text = StandardCharsets.UTF_8.newDecoder()
                                  .onMalformedInput(CodingErrorAction.REPORT)
                                  .onUnmappableCharacter(CodingErrorAction.REPORT)
                                  .decode(ByteBuffer.wrap(bytes.toByteArray()))
                                  .toString();
            return new Decoded(text, problem);
        } catch (CharacterCodingException e) {
            String text = new String(bytes.toByteArray(), StandardCharsets.UTF_8);
            return new Decoded(text, problem != null ? problem : "\"" + encoded + "\" is not percent-encoded UTF-8");
        }
    }

    private static int hex(char c) {
        return c < 128 ? Character.digit(c, 16) : -1;
    }
}
