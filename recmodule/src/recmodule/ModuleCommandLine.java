package recmodule;

import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;

/**
 * The launcher's whole command line: the quoted launcher path, then either "-test" or
 * "-port=N -tmpdir=\"folder\" -pid=N". Blanks separate words except inside double quotes; the
 * quotes themselves are dropped.
 */
public final class ModuleCommandLine {
    public final boolean test;
    public final int port;        // -1 when missing or not a port number
    public final Path tempFolder; // null when missing
    public final long parentPid;  // -1 when missing

    private ModuleCommandLine(boolean test, int port, Path tempFolder, long parentPid) {
        this.test = test;
        this.port = port;
        this.tempFolder = tempFolder;
        this.parentPid = parentPid;
    }

    public static List<String> words(String line) {
        List<String> words = new ArrayList<>();
        StringBuilder word = new StringBuilder();
        boolean quoted = false;
        boolean inWord = false;
        for (int i = 0; i < line.length(); i++) {
            char c = line.charAt(i);
            if (c == '"') {
                quoted = !quoted;
                inWord = true;
            } else if (!quoted && (c == ' ' || c == '\t')) {
                if (inWord) {
                    words.add(word.toString());
                    word.setLength(0);
                    inWord = false;
                }
            } else {
                word.append(c);
                inWord = true;
            }
        }
        if (inWord)
            words.add(word.toString());
        return words;
    }

    public static ModuleCommandLine parse(String line) {
        boolean test = false;
        int port = -1;
        Path tempFolder = null;
        long pid = -1;
        List<String> words = words(line == null ? "" : line);
        for (String word : words.subList(Math.min(1, words.size()), words.size())) {
            String lower = word.toLowerCase(Locale.ROOT);
            if (lower.equals("-test")) {
                test = true;
            } else if (lower.startsWith("-port=")) {
                long value = number(word.substring(6));
                port = value >= 1 && value <= 65535 ? (int) value : -1;
            } else if (lower.startsWith("-tmpdir=") && word.length() > 8) {
                tempFolder = Path.of(word.substring(8)).toAbsolutePath();
            } else if (lower.startsWith("-pid=")) {
                long value = number(word.substring(5));
                pid = value > 0 ? value : -1;
            }
        }
        return new ModuleCommandLine(test, port, tempFolder, pid);
    }

    private static long number(String text) {
        try {
            return Long.parseLong(text.trim());
        } catch (NumberFormatException e) {
            return -1;
        }
    }
}
