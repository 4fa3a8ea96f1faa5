package recmodule;

import java.util.Set;

/** Result code words of the command interface. */
final class Result {
    static final String OK = "OK";
    static final String INVALID_PARAMS = "INVALID_PARAMS";
    static final String AUDIO_DEVICE_FAILED = "AUDIO_DEVICE_FAILED";
    static final String OUTPUT_UNWRITABLE = "OUTPUT_UNWRITABLE";
    static final String OUTPUT_DISK_FULL = "OUTPUT_DISK_FULL";
    static final String TEMP_DISK_FULL = "TEMP_DISK_FULL";
    static final String BAD_STATE_CHANGE = "BAD_STATE_CHANGE";
    static final String EXCEPTION = "EXCEPTION";

    static final Set<String> ALL = Set.of(OK, INVALID_PARAMS, AUDIO_DEVICE_FAILED, OUTPUT_UNWRITABLE,
            OUTPUT_DISK_FULL, TEMP_DISK_FULL, BAD_STATE_CHANGE, EXCEPTION);

    /** A scripted error word, or null when the text names none (or OK). */
    static String scripted(String word) {
        return word != null && ALL.contains(word) && !word.equals(OK) ? word : null;
    }

    private Result() {
    }
}
