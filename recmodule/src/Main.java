import recmodule.Knobs;
import recmodule.ModuleCommandLine;
import recmodule.RecordingModule;

/**
 * Recording module run by VelunorRecorder. It answers every command of the program's recording
 * interface, keeps its captures in its temporary folder, and records through a backend chosen by
 * the setting "backend": "ffmpeg" (the default) records the X display's screen and the sound
 * server's sources through ffmpeg child processes (see FfmpegBackend), "synthetic" writes
 * numbered frames instead, for tests.
 *
 * Command lines: "<launcher>" -test, and "<launcher>" -port=N -tmpdir="folder" -pid=N.
 * run() results: 0 ended normally; -1 missing argument; -2 temporary folder not writable;
 * -3 another instance serves the folder; -4 port not available. -test: 0 when the screen, the
 * sound or both can be recorded; 1 ffmpeg is not found; 2 ffmpeg does not run; 3 nothing can be
 * recorded, as no X display can be grabbed and no sound server lists a source. Each result comes
 * with a line on standard error; the launcher's exit code is then -99, -98 or -97.
 *
 * Files in the temporary folder: captures.xml (the capture list; one that cannot be read is kept
 * as captures.xml.unreadable-<time>), captures/<id>.xml (each capture's own copy of its entry),
 * captures/<id> (recorded data), recmodule.log, recmodule.lock, and the optional control file
 * recmodule.control.
 *
 * Every request must carry "Authorization: Bearer <secret>", the secret being the environment
 * variable PODESKA_MODULE_TOKEN (at least 32 characters); started without it, the module makes
 * one and writes it to recmodule.token (mode 0600) in the temporary folder while it serves.
 *
 * Settings: Java properties in recmodule.control (re-read when it changes), else environment
 * variables RECMODULE_<KEY IN UPPER SNAKE CASE> (backend: RECMODULE_BACKEND). Those of the
 * ffmpeg backend are listed in FfmpegBackend. Those of the synthetic backend script it:
 *   startError=CODE       StartCapture answers CODE (AUDIO_DEVICE_FAILED, OUTPUT_UNWRITABLE,
 *                         OUTPUT_DISK_FULL, TEMP_DISK_FULL, EXCEPTION, ...)
 *   recordingError=CODE   the running recording stops in RecordingError with CODE
 *   encodingError=CODE    encodings stop half-way in EncodingError with CODE
 *   encodeMs=N            one encoding takes N ms (default 3000), progress in steps of 10 %; a
 *                         change applies to the encoding under way from then on
 *   crashOn=WHAT          the process dies (exit status 70) at "recording" (next recording tick)
 *                         or "encoding" (next encoding step)
 *   devices=LIST          audio inputs "id|name|Y;id|name|N" (Y: controllable); empty: none
 *   inputLevel=DB         the input level (-120..0) a recording capture with sound reports in
 *                         GetCaptures; unset: none reported
 *   testResult=N          result of -test (environment only, default 0)
 * With either backend: answerDelayMs=N (every answer waits N ms first), crashOn=COMMAND (the
 * process dies on that command), and RECMODULE_SERVE_RESULT=N (serving returns N at once).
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
            return RecordingModule.environmentCheck(environment);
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
