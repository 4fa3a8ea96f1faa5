package recmodule;

import java.nio.file.Path;

/** One capture as the module keeps it. Guarded by the CaptureStore that holds it. */
final class Capture {
    enum State {
        Recording, RecordingIncomplete, RecordingError, RecordingPaused, Encoding, EncodingQueued, EncodingError, Encoded
    }

    final String id;
    final String type; // "audio", "video" or "audiovideo"
    final Path data;   // the backend's recorded data: a file or a folder
    State state = State.Recording;
    String error = Result.OK;
    String outputPath;
    long audioDeviceId = -1;
    long framesPerSecond;
    long maxWidth;
    long frames;          // synthetic backend: frames in the data file
    long recordedMs;      // recording time before the current stretch
    long recordingSince;  // start of the current stretch (monotonic ms), while Recording
    int encodingPercent;
    boolean dropped;      // cancelled while its encoding ran

    Capture(String id, String type, Path data) {
        this.id = id;
        this.type = type;
        this.data = data;
    }

    boolean withSound() {
        return !type.equals("video");
    }

    boolean withPicture() {
        return !type.equals("audio");
    }

    static long now() {
        return System.nanoTime() / 1_000_000;
    }
}
