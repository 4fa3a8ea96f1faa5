package recmodule;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.channels.FileChannel;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.nio.file.StandardOpenOption;
import java.util.List;
import java.util.Locale;

/**
 * The backend for tests: "recording" writes numbered frames (64 bytes per 100 ms) into
 * captures/<id>.dat and "encoding" writes them behind a small text header into the output file.
 * Its behaviour is scripted through the knobs described in Main.
 */
final class SyntheticBackend implements Backend {
    static final int FRAME_MS = 100;
    static final int FRAME_BYTES = 64;
    static final long DEFAULT_ENCODE_MS = 3000;
    private static final int ENCODE_STEPS = 10;
    private static final long KNOB_CHECK_MS = 50;

    private final Knobs knobs;
    private final ModuleLog log;

    SyntheticBackend(Knobs knobs, ModuleLog log) {
        this.knobs = knobs;
        this.log = log;
    }

    @Override
    public int environmentCheck() {
        return (int) knobs.number("testResult", 0);
    }

    @Override
    public List<AudioDevices.Device> devices() {
        return AudioDevices.list(knobs);
    }

    @Override
    public String openControl(long deviceId) {
        AudioDevices.Device d = AudioDevices.find(devices(), deviceId);
        return d != null && d.controllable() ? Result.OK : Result.AUDIO_DEVICE_FAILED;
    }

    @Override
    public String refuse(String type, long audioDeviceId) {
        String scripted = Result.scripted(knobs.get("startError", null));
        if (scripted != null)
            return scripted;
        if (!type.equals("video") && AudioDevices.find(devices(), audioDeviceId) == null)
            return Result.AUDIO_DEVICE_FAILED;
        return null;
    }

    @Override
    public Path dataPath(Path dataFolder, String id) {
        return dataFolder.resolve(id + ".dat");
    }

    @Override
    public String begin(Capture c) {
        if (c.frames > 0)
            return null;
        try {
            Files.write(c.data, new byte[0], StandardOpenOption.CREATE, StandardOpenOption.TRUNCATE_EXISTING);
            return null;
        } catch (IOException e) {
            log.line("Cannot create recording data: " + e);
            return Result.TEMP_DISK_FULL;
        }
    }

    @Override
    public void end(Capture c) {
        catchUp(c);
    }

    @Override
    public String check(Capture c) {
        if (knobs.get("crashOn", "").equalsIgnoreCase("recording"))
            Knobs.crash(log, "while recording");
        String scripted = Result.scripted(knobs.get("recordingError", null));
        String problem = catchUp(c);
        return problem != null ? problem : scripted;
    }

    @Override
    public long tickMs() {
        return FRAME_MS;
    }

    @Override
    public long recordedMs(Capture c) {
        return c.frames * FRAME_MS;
    }

    @Override
    public void recover(Capture c) {
        // The data file is newer than the list while a capture records; an encoded one has none.
        if (Files.exists(c.data))
            c.frames = wholeFrames(c.data);
        c.recordedMs = c.frames * FRAME_MS;
    }

    @Override
    public String encode(Capture c, Path target, Job job) throws InterruptedException {
        for (int step = 1; step < ENCODE_STEPS; step++) {
            waitOneStep();
            if (job.cancelled())
                return null;
            job.progress(step * 100 / ENCODE_STEPS);
            if (knobs.get("crashOn", "").equalsIgnoreCase("encoding"))
                Knobs.crash(log, "while encoding");
            String scripted = Result.scripted(knobs.get("encodingError", null));
            if (scripted != null && step == ENCODE_STEPS / 2)
                return scripted;
        }
        waitOneStep();
        return writeOutput(c, target);
    }

    @Override
    public void discard(Capture c) {
        Folders.deleteQuietly(c.data);
    }

    @Override
    public Integer inputLevel(Capture c) {
        // The "inputLevel" knob stands for the loudness a real input would report (dB, -120..0).
        String scripted = knobs.get("inputLevel", null);
        if (scripted == null || !c.withSound())
            return null;
        try {
            return Math.max(-120, Math.min(0, Integer.parseInt(scripted)));
        } catch (NumberFormatException e) {
            return null;
        }
    }

    /** Writes the frames due for the recording time so far: null, or the code recording stops with. */
    private String catchUp(Capture c) {
        if (c.state != Capture.State.Recording)
            return null;
        long due = (c.recordedMs + Capture.now() - c.recordingSince) / FRAME_MS;
        if (due <= c.frames)
            return null;
        byte[] block = new byte[(int) (due - c.frames) * FRAME_BYTES];
        for (long f = c.frames; f < due; f++)
            frame(c.id, f, block, (int) (f - c.frames) * FRAME_BYTES);
        try (OutputStream out = Files.newOutputStream(c.data, StandardOpenOption.CREATE, StandardOpenOption.APPEND)) {
            out.write(block);
            c.frames = due;
            return null;
        } catch (IOException e) {
            log.line("Recording data cannot be written: " + e);
            return Result.TEMP_DISK_FULL;
        }
    }

    static void frame(String id, long index, byte[] into, int offset) {
        String text = String.format(Locale.ROOT, "frame %010d of %s", index, id);
        byte[] bytes = text.getBytes(StandardCharsets.US_ASCII);
        int n = Math.min(bytes.length, FRAME_BYTES - 1);
        for (int i = 0; i < FRAME_BYTES - 1; i++)
            into[offset + i] = i < n ? bytes[i] : (byte) '.';
        into[offset + FRAME_BYTES - 1] = '\n';
    }

    /**
     * Waits a tenth of encodeMs. The knob is read again while waiting, so a test can hold an
     * encoding part-way and then let it finish without waiting out the long value.
     */
    private void waitOneStep() throws InterruptedException {
        long start = Capture.now();
        for (;;) {
            long left = start + Math.max(0, knobs.number("encodeMs", DEFAULT_ENCODE_MS)) / ENCODE_STEPS - Capture.now();
            if (left <= 0)
                return;
            Thread.sleep(Math.min(left, KNOB_CHECK_MS));
        }
    }

    /** Writes the output file through a temporary name; null on success, else the error word. */
    private String writeOutput(Capture c, Path out) {
        String problem = Folders.outputProblem(out.getParent());
        if (problem != null)
            return problem;
        Path part = out.resolveSibling(out.getFileName() + ".part");
        String header = "VelunorRecorder capture " + c.id + "\ntype=" + c.type + "\nseconds=" + recordedMs(c) / 1000
                + "\nframes=" + c.frames + "\nframesPerSecond=" + c.framesPerSecond + "\nmaxWidth=" + c.maxWidth + "\n\n";
        try {
            try (OutputStream o = Files.newOutputStream(part)) {
                o.write(header.getBytes(StandardCharsets.UTF_8));
                if (Files.exists(c.data)) {
                    try (InputStream in = Files.newInputStream(c.data)) {
                        in.transferTo(o);
                    }
                }
            }
            Files.move(part, out, StandardCopyOption.REPLACE_EXISTING, StandardCopyOption.ATOMIC_MOVE);
            return null;
        } catch (IOException e) {
            Folders.deleteQuietly(part);
            log.line("Output " + out + " cannot be written: " + e);
            return Folders.noSpace(e) ? Result.OUTPUT_DISK_FULL : Result.OUTPUT_UNWRITABLE;
        }
    }

    /** Frames wholly in the data file; a frame cut off by a crash is removed. */
    private static long wholeFrames(Path dataFile) {
        try (FileChannel ch = FileChannel.open(dataFile, StandardOpenOption.WRITE)) {
            long frames = ch.size() / FRAME_BYTES;
            ch.truncate(frames * FRAME_BYTES);
            return frames;
        } catch (IOException e) {
            return 0;
        }
    }
}
