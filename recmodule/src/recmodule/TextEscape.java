package recmodule;

import java.util.Locale;

/**
 * A readable, lossless form for text that XML 1.0 (or a line of a text file) cannot carry as it
 * is. Every control character (U+0000 to U+001F and U+007F to U+009F), the non-characters U+FFFE
 * and U+FFFF, and every surrogate that is not half of a pair become a backslash, the letter u and
 * four hex digits of the UTF-16 unit, as in Java source; a backslash becomes two backslashes.
 * Everything else stays as it is, so a path stays readable: only the odd character in it turns
 * into six plain ones.
 */
final class TextEscape {
    private TextEscape() {
    }

    /** Whether the text holds a character that needs the escaped form. */
    static boolean needed(String text) {
        for (int i = 0; i < text.length(); i++)
            if (special(text, i))
                return true;
        return false;
    }

    static String escape(String text) {
        StringBuilder out = new StringBuilder(text.length() + 16);
        for (int i = 0; i < text.length(); i++) {
            char c = text.charAt(i);
            if (c == '\\')
                out.append("\\\\");
            else if (special(text, i))
                out.append(String.format(Locale.ROOT, "\\u%04X", (int) c));
            else
                out.append(c);
        }
        return out.toString();
    }

    /** The text escape() was given. A backslash that starts no escape is kept as it is. */
    static String unescape(String text) {
        StringBuilder out = new StringBuilder(text.length());
        for (int i = 0; i < text.length(); i++) {
            char c = text.charAt(i);
            if (c == '\\' && i + 1 < text.length() && text.charAt(i + 1) == '\\') {
                out.append('\\');
                i++;
            } else if (c == '\\' && text.startsWith("u", i + 1) && hex(text, i + 2)) {
                out.append((char) Integer.parseInt(text.substring(i + 2, i + 6), 16));
                i += 5;
            } else {
                out.append(c);
            }
        }
        return out.toString();
    }

    /** Whether the character at i is one that escape() writes as a backslash, u and four hex digits. */
    static boolean special(String text, int i) {
        char c = text.charAt(i);
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == '\uFFFE' || c == '\uFFFF')
            return true;
        if (Character.isHighSurrogate(c))
            return i + 1 >= text.length() || !Character.isLowSurrogate(text.charAt(i + 1));
        if (Character.isLowSurrogate(c))
            return i == 0 || !Character.isHighSurrogate(text.charAt(i - 1));
        return false;
    }

    private static boolean hex(String text, int from) {
        if (from + 4 > text.length())
            return false;
        for (int i = from; i < from + 4; i++)
            if ("0123456789ABCDEFabcdef".indexOf(text.charAt(i)) < 0)
                return false;
        return true;
    }
}
