import recmodule.Knobs;
import recmodule.ModuleCommandLine;
import recmodule.RecordingModule;

/**
 * Recording module run by VelunorRecorder. It stands in for the real recorder: it answers every
 * command of the program's recording interface and keeps real captures in its temporary folder,
 * but its "recording" writes numbered frames instead of sound and pictures, and its "encoding"
 * writes those frames behind a small text header into the output file.
 *
 * Command lines: "<launcher>" -test, and "<launcher>" -port=N -tmpdir="folder" -pid=N.
 * run() results: 0 ended normally; -1 missing argument; -2 temporary folder not writable;
 * -3 another instance serves the folder; -4 port not available.
 *
 * Files in the temporary folder: captures.xml (the capture list), captures/<id>.dat (recorded
 * frames, 64 bytes per 100 ms), recmodule.log, recmodule.lock, and the optional control file
 * recmodule.control.
 *
 * Scripted behaviour for tests: Java properties in recmodule.control (re-read when it changes),
 * else environment variables RECMODULE_<KEY IN UPPER SNAKE CASE>:
 *   startError=CODE       StartCapture answers CODE (AUDIO_DEVICE_FAILED, OUTPUT_UNWRITABLE,
 *                         OUTPUT_DISK_FULL, TEMP_DISK_FULL, EXCEPTION, ...)
 *   recordingError=CODE   the running recording stops in RecordingError with CODE
 *   encodingError=CODE    encodings stop half-way in EncodingError with CODE
 *   encodeMs=N            one encoding takes N ms (default 3000), progress in steps of 10 %; a
 *                         change applies to the encoding under way from then on
 *   answerDelayMs=N       every answer waits N ms first
 *   crashOn=WHAT          the process dies (exit status 70) on the command named WHAT, or at
 *                         "recording" (next recording tick) or "encoding" (next encoding step)
 *   devices=LIST          audio inputs "id|name|Y;id|name|N" (Y: controllable); empty: none
 * Environment only: RECMODULE_TEST_RESULT=N (result of -test, default 0) and
 * RECMODULE_SERVE_RESULT=N (serving returns N at once).
 */
public final class Main {
    private static final Object lock = new Object();
    private static RecordingModule module;
    private static boolean parentGone;

    private Main() {
    }

    public static int getWatchParentId(String commandLine) {
        ModuleCommandLine args = ModuleCommandLine.parse(commandLine);
        return args.test || args.parentPid <= 0 || args.parentPid > Integer.MAX_VALUE ? -1 : (int) args.parentPid;
    }

    public static int run(String commandLine) {
        ModuleCommandLine args = ModuleCommandLine.parse(commandLine);
        Knobs environment = new Knobs(null);
        if (args.test)
            return (int) environment.number("testResult", 0);
        long scripted = environment.number("serveResult", 0);
        if (scripted != 0)
            return (int) scripted;
        RecordingModule serving = new RecordingModule();
        synchronized (lock) {
            if (parentGone)
                return 0; // the program ended before the module started
            module = serving;
        }
        int result = serving.serve(args);
        synchronized (lock) {
            module = null;
        }
        return result;
    }

    /** The program has ended (couldNotWatch: it could not be watched at all): stop serving. */
    public static void notifyParentDeath(boolean couldNotWatch) {
        synchronized (lock) {
            parentGone = true;
            if (module != null)
                module.requestStop();
        }
    }
}
