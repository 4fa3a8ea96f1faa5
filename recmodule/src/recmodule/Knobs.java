package recmodule;

import java.io.ByteArrayInputStream;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.Locale;
import java.util.Map;
import java.util.Properties;
import java.util.concurrent.ConcurrentHashMap;

/**
 * Scripted behaviour for tests. A key is read from the control file (Java properties) in the
 * temporary folder, re-read whenever its content changes, and otherwise from the environment variable
 * RECMODULE_ plus the key in upper case with "_" between words (startError: RECMODULE_START_ERROR).
 */
public final class Knobs {
    public static final String CONTROL_FILE = "recmodule.control";
    /** Exit status of a scripted crash. */
    static final int CRASH_STATUS = 70;

    private final Path controlFile;
    private Properties properties = new Properties();
    private byte[] loaded = new byte[0];

    public Knobs(Path tempFolder) {
        this.controlFile = tempFolder == null ? null : tempFolder.resolve(CONTROL_FILE);
    }

    public String get(String key, String fallback) {
        String value = getRaw(key, null);
        return value == null || value.isEmpty() ? fallback : value;
    }

    /** Like get, but an empty value counts as set (an empty device list, for example). */
    public synchronized String getRaw(String key, String fallback) {
        reloadIfChanged();
        String value = properties.getProperty(key);
        if (value == null)
            value = System.getenv(environmentName(key));
        return value == null ? fallback : value.trim();
    }

    public long number(String key, long fallback) {
        try {
            return Long.parseLong(get(key, Long.toString(fallback)));
        } catch (NumberFormatException e) {
            return fallback;
        }
    }

    public static String environmentName(String key) {
        return ENVIRONMENT_NAMES.computeIfAbsent(
                key, k -> "RECMODULE_" + k.replaceAll("([a-z0-9])([A-Z])", "$1_$2").toUpperCase(Locale.ROOT));
    }

    // Every request reads a few knobs; their names are worked out once.
    private static final Map<String, String> ENVIRONMENT_NAMES = new ConcurrentHashMap<>();

    // The whole (small) file is compared on every call: a test may rewrite it with text of the same
    // length within the file system's time-stamp granularity, which size and time would miss.
    private void reloadIfChanged() {
        if (controlFile == null)
            return;
        byte[] content;
        try {
            content = Files.isRegularFile(controlFile) ? Files.readAllBytes(controlFile) : new byte[0];
        } catch (IOException e) {
            return; // a control file being rewritten is read again on the next call
        }
        if (Arrays.equals(content, loaded))
            return;
        Properties fresh = new Properties();
        try {
            fresh.load(new ByteArrayInputStream(content));
        } catch (IOException | IllegalArgumentException e) {
            return;
        }
        properties = fresh;
        loaded = content;
    }

    static void crash(ModuleLog log, String when) {
        log.line("Scripted crash " + when);
        Runtime.getRuntime().halt(CRASH_STATUS);
    }
}
