package recmodule;

import java.nio.file.Path;

/** One capture as the module keeps it. Guarded by the CaptureStore that holds it. */
final class Capture {
    enum State {
        Recording, RecordingIncomplete, RecordingError, RecordingPaused, Encoding, EncodingQueued, EncodingError, Encoded
    }

    /** Recorded data is written in frames of FRAME_BYTES, one per FRAME_MS of recording. */
    static final int FRAME_MS = 100;
    static final int FRAME_BYTES = 64;

    final String id;
    final String type; // "audio", "video" or "audiovideo"
    final Path dataFile;
    State state = State.Recording;
    String error = Result.OK;
    String outputPath;
    long audioDeviceId = -1;
    long framesPerSecond;
    long maxWidth;
    long frames;          // frames in the data file
    long recordedMs;      // recording time before the current stretch
    long recordingSince;  // start of the current stretch (monotonic ms), while Recording
    int encodingPercent;
    boolean dropped;      // cancelled while its encoding ran

    Capture(String id, String type, Path dataFile) {
        this.id = id;
        this.type = type;
        this.dataFile = dataFile;
    }

    long capturedSeconds() {
        return frames * FRAME_MS / 1000;
    }
}
