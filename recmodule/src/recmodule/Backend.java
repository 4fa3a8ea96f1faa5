package recmodule;

import java.nio.file.Path;
import java.util.List;

/**
 * What records and encodes for the capture store: the ffmpeg backend (the default) or the
 * synthetic one used by tests (setting "backend=synthetic"). The store keeps states, the queue
 * and the capture list; a backend keeps the recorded data of each capture under its data path.
 * Calls come with the store's monitor held, except encode, which runs on the encoder thread.
 */
interface Backend {
    /** Progress and cancellation of one encoding, answered by the store. */
    interface Job {
        void progress(int percent);

        boolean cancelled();
    }

    /** 0 when recording is possible here, otherwise a non-zero reason (the "-test" result). */
    int environmentCheck();

    List<AudioDevices.Device> devices();

    /** Opens the desktop's controls for the input: a result code. */
    String openControl(long deviceId);

    /** Why a capture of this type from this input cannot start (a result code), or null. */
    String refuse(String type, long audioDeviceId);

    /** Where the capture's recorded data lives (a file or a folder). */
    Path dataPath(Path dataFolder, String id);

    /** Starts a stretch of recording (the first, or one after a pause): null, or a result code. */
    String begin(Capture c);

    /** Ends the stretch under way; what it recorded is kept. */
    void end(Capture c);

    /** Called about every tickMs while the capture records: null, or the code it stops with. */
    String check(Capture c);

    long tickMs();

    /** Recorded time so far, in ms, the running stretch included. */
    long recordedMs(Capture c);

    /** After a restart: measures what an earlier run left and repairs a cut-off end. */
    void recover(Capture c);

    /** Encodes everything recorded into target: null when done, else a result code. */
    String encode(Capture c, Path target, Job job) throws InterruptedException;

    /** Removes the capture's recorded data. */
    void discard(Capture c);

    /** The input's level in dB (-120 for silence) while it records sound, or null. */
    Integer inputLevel(Capture c);
}
