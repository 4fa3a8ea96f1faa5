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
import java.util.ArrayDeque;
import java.util.LinkedHashMap;
import java.util.Locale;
import java.util.concurrent.ScheduledFuture;
import java.util.concurrent.ScheduledThreadPoolExecutor;
import java.util.concurrent.TimeUnit;
import org.w3c.dom.Document;
import org.w3c.dom.Element;
import org.w3c.dom.NodeList;

/**
 * Every capture the module knows, kept in its temporary folder so that a later run finds them:
 * the list in captures.xml (rewritten atomically on each change) and each capture's recorded
 * data in captures/<id>.dat, appended while it records. Recording writes one frame per 100 ms of
 * recording time; encoding copies the frames behind a small header into the output file.
 *
 * All methods are thread-safe: the HTTP handlers, the recording ticker and the encoder thread
 * share the store's monitor.
 */
final class CaptureStore {
    static final String LIST_FILE = "captures.xml";
    static final String DATA_FOLDER = "captures";
    static final long MIN_FREE_BYTES = 1L << 20;
    static final long DEFAULT_ENCODE_MS = 3000;
    private static final int ENCODE_STEPS = 10;
    private static final long KNOB_CHECK_MS = 50;
    /** Exit status of a scripted crash. */
    static final int CRASH_STATUS = 70;

    record Outcome(String code, String captureId) {
        static Outcome of(String code) {
            return new Outcome(code, null);
        }
    }

    private final Path dataFolder;
    private final Path listFile;
    private final Knobs knobs;
    private final ModuleLog log;
    private final LinkedHashMap<String, Capture> captures = new LinkedHashMap<>();
    private final ArrayDeque<Capture> queue = new ArrayDeque<>();
    private Capture current;
    private Capture encoding;
    private boolean stopped;
    private long idCounter;
    private Thread encoder;
    private ScheduledThreadPoolExecutor ticker;
    private ScheduledFuture<?> ticking; // the frame writer, scheduled only while a capture records

    CaptureStore(Path tempFolder, Knobs knobs, ModuleLog log) throws IOException {
        this.dataFolder = tempFolder.resolve(DATA_FOLDER);
        this.listFile = tempFolder.resolve(LIST_FILE);
        this.knobs = knobs;
        this.log = log;
        Files.createDirectories(dataFolder);
    }

    // ---- life cycle --------------------------------------------------------------------------

    /** Reads the captures of an earlier run; those it left unfinished become RecordingIncomplete. */
    synchronized void load() throws IOException {
        if (!Files.isRegularFile(listFile))
            return;
        NodeList nodes = Xml.read(listFile).getDocumentElement().getElementsByTagName("capture");
        for (int i = 0; i < nodes.getLength(); i++) {
            Element e = (Element) nodes.item(i);
            String id = e.getAttribute("id");
            if (!id.matches("[A-Za-z0-9-]+") || captures.containsKey(id))
                continue;
            Capture c = new Capture(id, e.getAttribute("type"), dataFolder.resolve(id + ".dat"));
            c.state = stateOf(e.getAttribute("state"));
            String error = e.getAttribute("error");
            c.error = Result.ALL.contains(error) ? error : Result.OK;
            c.outputPath = e.getAttribute("outputPath");
            c.audioDeviceId = longOf(e.getAttribute("audioDeviceId"), -1);
            c.framesPerSecond = longOf(e.getAttribute("framesPerSecond"), 0);
            c.maxWidth = longOf(e.getAttribute("maxWidth"), 0);
            if (c.state == Capture.State.Encoded)
                c.encodingPercent = 100;
            // The data file is newer than the list while a capture records; an encoded one has none.
            c.frames = Files.exists(c.dataFile) ? wholeFrames(c.dataFile) : longOf(e.getAttribute("frames"), 0);
            c.recordedMs = c.frames * Capture.FRAME_MS;
            switch (c.state) {
                case Recording, RecordingPaused, Encoding, EncodingQueued -> {
                    c.state = Capture.State.RecordingIncomplete;
                    c.error = Result.OK;
                }
                default -> {
                }
            }
            captures.put(id, c);
            log.line("Found capture " + id + " from an earlier run: " + c.state + ", " + c.capturedSeconds() + " s");
        }
        persist();
    }

    synchronized void startWorkers() {
        ticker = new ScheduledThreadPoolExecutor(1, r -> daemon(r, "recording"));
        ticker.setRemoveOnCancelPolicy(true);
        keepTicking();
        encoder = daemon(this::encodeLoop, "encoder");
        encoder.start();
    }

    /** Stops recording and encoding; what was recorded stays on disk for a later run. */
    void stopWorkers() {
        synchronized (this) {
            if (current != null && current.state == Capture.State.Recording)
                catchUp(current);
            stopped = true;
            notifyAll();
            persist();
        }
        if (ticker != null)
            ticker.shutdownNow();
        if (encoder != null) {
            encoder.interrupt();
            try {
                encoder.join(2000);
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
            }
        }
    }

    // ---- commands ----------------------------------------------------------------------------

    synchronized Outcome start(String type, Long audioDeviceId, long fps, long maxWidth, String outputPath) {
        if (current != null)
            return Outcome.of(Result.BAD_STATE_CHANGE);
        String scripted = Result.scripted(knobs.get("startError", null));
        if (scripted != null)
            return Outcome.of(scripted);
        if (!type.equals("video")) {
            AudioDevices.Device device = AudioDevices.find(knobs, audioDeviceId);
            if (device == null)
                return Outcome.of(Result.AUDIO_DEVICE_FAILED);
        }
        Path output = Path.of(outputPath);
        String outputProblem = folderProblem(output.getParent());
        if (outputProblem != null)
            return Outcome.of(outputProblem);
        if (dataFolder.toFile().getUsableSpace() < MIN_FREE_BYTES)
            return Outcome.of(Result.TEMP_DISK_FULL);

        String id = newId();
        Capture c = new Capture(id, type, dataFolder.resolve(id + ".dat"));
        try {
            Files.write(c.dataFile, new byte[0], StandardOpenOption.CREATE, StandardOpenOption.TRUNCATE_EXISTING);
        } catch (IOException e) {
            log.line("Cannot create recording data: " + e);
            return Outcome.of(Result.TEMP_DISK_FULL);
        }
        c.outputPath = outputPath;
        c.audioDeviceId = type.equals("video") ? -1 : audioDeviceId;
        c.framesPerSecond = fps;
        c.maxWidth = maxWidth;
        c.recordingSince = now();
        captures.put(id, c);
        current = c;
        persist();
        keepTicking();
        return new Outcome(Result.OK, id);
    }

    synchronized String pause() {
        if (current == null || current.state != Capture.State.Recording)
            return Result.BAD_STATE_CHANGE;
        endStretch(current);
        current.state = Capture.State.RecordingPaused;
        persist();
        return Result.OK;
    }

    synchronized String unPause() {
        if (current == null || current.state != Capture.State.RecordingPaused)
            return Result.BAD_STATE_CHANGE;
        current.state = Capture.State.Recording;
        current.recordingSince = now();
        persist();
        keepTicking();
        return Result.OK;
    }

    synchronized String encode(String id, String newOutputPath) {
        Capture c = captures.get(id);
        if (c == null)
            return Result.INVALID_PARAMS;
        switch (c.state) {
            case Encoding, Encoded -> {
                return Result.BAD_STATE_CHANGE;
            }
            case Recording -> endStretch(c);
            default -> {
            }
        }
        if (newOutputPath != null)
            c.outputPath = newOutputPath;
        if (c.outputPath == null || c.outputPath.isEmpty())
            return Result.INVALID_PARAMS;
        if (c == current)
            current = null;
        if (c.state != Capture.State.EncodingQueued) {
            c.state = Capture.State.EncodingQueued;
            c.error = Result.OK;
            c.encodingPercent = 0;
            queue.add(c);
            notifyAll();
        }
        persist();
        return Result.OK;
    }

    synchronized String cancel(String id) {
        Capture c = captures.remove(id);
        if (c == null)
            return Result.INVALID_PARAMS;
        queue.remove(c);
        if (c == current)
            current = null;
        if (c == encoding)
            c.dropped = true; // the encoder removes its partial output and the data
        else
            deleteQuietly(c.dataFile);
        persist();
        return Result.OK;
    }

    /** The "captures" element of a GetCaptures answer. */
    synchronized void describe(Element capturesElement) {
        for (Capture c : captures.values()) {
            Element e = Xml.child(capturesElement, "capture", null);
            Xml.child(e, "id", c.id);
            Xml.child(e, "state", c.state.name());
            Xml.child(e, "error", c.error);
            Xml.child(e, "outputPath", c.outputPath);
            Xml.child(e, "captureSeconds", c.capturedSeconds());
            Xml.child(e, "encodingProgressPercent", c.encodingPercent);
            if (c.state == Capture.State.Encoding)
                Xml.child(e, "encodingQueuePosition", 0);
            else if (c.state == Capture.State.EncodingQueued)
                Xml.child(e, "encodingQueuePosition", positionInQueue(c));
        }
    }

    // ---- recording ---------------------------------------------------------------------------

    private synchronized void tick() {
        if (!recording()) {
            keepTicking();
            return;
        }
        if (knobs.get("crashOn", "").equalsIgnoreCase("recording"))
            crash("while recording");
        String scripted = Result.scripted(knobs.get("recordingError", null));
        catchUp(current);
        if (scripted != null && current != null)
            failRecording(current, scripted);
    }

    private boolean recording() {
        return !stopped && current != null && current.state == Capture.State.Recording;
    }

    /**
     * Schedules the frame writer while a capture records and cancels it otherwise, so the module
     * sleeps between requests when nothing records. Called with the store's lock held.
     */
    private void keepTicking() {
        if (ticker == null)
            return;
        if (recording() && ticking == null)
            ticking = ticker.scheduleAtFixedRate(this::tick, Capture.FRAME_MS, Capture.FRAME_MS, TimeUnit.MILLISECONDS);
        else if (!recording() && ticking != null) {
            ticking.cancel(false);
            ticking = null;
        }
    }

    /** Writes the frames due for the recording time so far. */
    private void catchUp(Capture c) {
        long due = (c.recordedMs + now() - c.recordingSince) / Capture.FRAME_MS;
        if (due <= c.frames)
            return;
        byte[] block = new byte[(int) (due - c.frames) * Capture.FRAME_BYTES];
        for (long f = c.frames; f < due; f++)
            frame(c.id, f, block, (int) (f - c.frames) * Capture.FRAME_BYTES);
        try (OutputStream out = Files.newOutputStream(c.dataFile, StandardOpenOption.CREATE, StandardOpenOption.APPEND)) {
            out.write(block);
            c.frames = due;
        } catch (IOException e) {
            log.line("Recording data cannot be written: " + e);
            failRecording(c, Result.TEMP_DISK_FULL);
        }
    }

    private void endStretch(Capture c) {
        catchUp(c);
        c.recordedMs += now() - c.recordingSince;
    }

    private void failRecording(Capture c, String code) {
        log.line("Recording " + c.id + " failed: " + code);
        c.state = Capture.State.RecordingError;
        c.error = code;
        if (c == current)
            current = null;
        persist();
    }

    static void frame(String id, long index, byte[] into, int offset) {
        String text = String.format(Locale.ROOT, "frame %010d of %s", index, id);
        byte[] bytes = text.getBytes(StandardCharsets.US_ASCII);
        int n = Math.min(bytes.length, Capture.FRAME_BYTES - 1);
        for (int i = 0; i < Capture.FRAME_BYTES - 1; i++)
            into[offset + i] = i < n ? bytes[i] : (byte) '.';
        into[offset + Capture.FRAME_BYTES - 1] = '\n';
    }

    // ---- encoding ----------------------------------------------------------------------------

    private void encodeLoop() {
        for (;;) {
            Capture c;
            String target;
            synchronized (this) {
                while (queue.isEmpty() && !stopped) {
                    try {
                        wait();
                    } catch (InterruptedException e) {
                        return;
                    }
                }
                if (stopped)
                    return;
                c = queue.poll();
                c.state = Capture.State.Encoding;
                c.encodingPercent = 0;
                encoding = c;
                target = c.outputPath;
                persist();
            }
            try {
                encodeOne(c, target);
            } catch (InterruptedException e) {
                return;
            } catch (RuntimeException e) {
                log.line("Encoding " + c.id + " failed: " + e);
                finishEncoding(c, Capture.State.EncodingError, Result.EXCEPTION);
            }
        }
    }

    private void encodeOne(Capture c, String target) throws InterruptedException {
        for (int step = 1; step < ENCODE_STEPS; step++) {
            waitOneStep();
            synchronized (this) {
                if (c.dropped || stopped) {
                    dropIfCancelled(c);
                    return;
                }
                c.encodingPercent = step * 100 / ENCODE_STEPS;
                if (knobs.get("crashOn", "").equalsIgnoreCase("encoding"))
                    crash("while encoding");
                String scripted = Result.scripted(knobs.get("encodingError", null));
                if (scripted != null && step == ENCODE_STEPS / 2) {
                    finishEncoding(c, Capture.State.EncodingError, scripted);
                    return;
                }
            }
        }
        waitOneStep();
        String problem = writeOutput(c, target);
        synchronized (this) {
            if (c.dropped) {
                dropIfCancelled(c); // the finished file stays: it was complete before the cancel
                return;
            }
            if (problem == null) {
                deleteQuietly(c.dataFile);
                c.encodingPercent = 100;
                finishEncoding(c, Capture.State.Encoded, Result.OK);
            } else {
                finishEncoding(c, Capture.State.EncodingError, problem);
            }
        }
    }

    /**
     * Waits a tenth of encodeMs. The knob is read again while waiting, so a test can hold an
     * encoding part-way and then let it finish without waiting out the long value.
     */
    private void waitOneStep() throws InterruptedException {
        long start = now();
        for (;;) {
            long left = start + Math.max(0, knobs.number("encodeMs", DEFAULT_ENCODE_MS)) / ENCODE_STEPS - now();
            if (left <= 0)
                return;
            Thread.sleep(Math.min(left, KNOB_CHECK_MS));
        }
    }

    private synchronized void finishEncoding(Capture c, Capture.State state, String error) {
        log.line("Encoding " + c.id + " ended: " + state + " " + error);
        c.state = state;
        c.error = error;
        if (encoding == c)
            encoding = null;
        persist();
    }

    private void dropIfCancelled(Capture c) {
        if (encoding == c)
            encoding = null;
        if (c.dropped)
            deleteQuietly(c.dataFile);
    }

    /** Writes the output file through a temporary name; null on success, else the error word. */
    private String writeOutput(Capture c, String target) {
        Path out = Path.of(target);
        String problem = folderProblem(out.getParent());
        if (problem != null)
            return problem;
        Path part = out.resolveSibling(out.getFileName() + ".part");
        String header = "VelunorRecorder capture " + c.id + "\ntype=" + c.type + "\nseconds=" + c.capturedSeconds()
                + "\nframes=" + c.frames + "\nframesPerSecond=" + c.framesPerSecond + "\nmaxWidth=" + c.maxWidth + "\n\n";
        try {
            try (OutputStream o = Files.newOutputStream(part)) {
                o.write(header.getBytes(StandardCharsets.UTF_8));
                if (Files.exists(c.dataFile)) {
                    try (InputStream in = Files.newInputStream(c.dataFile)) {
                        in.transferTo(o);
                    }
                }
            }
            Files.move(part, out, StandardCopyOption.REPLACE_EXISTING, StandardCopyOption.ATOMIC_MOVE);
            return null;
        } catch (IOException e) {
            deleteQuietly(part);
            log.line("Output " + target + " cannot be written: " + e);
            String message = String.valueOf(e.getMessage());
            return message.contains("No space left") ? Result.OUTPUT_DISK_FULL : Result.OUTPUT_UNWRITABLE;
        }
    }

    // ---- helpers -----------------------------------------------------------------------------

    /** Why files cannot be written into `folder` (an error word), or null when they can. */
    private static String folderProblem(Path folder) {
        if (folder == null || !Files.isDirectory(folder))
            return Result.OUTPUT_UNWRITABLE;
        try {
            Path probe = Files.createTempFile(folder, ".recmodule", ".probe");
            Files.delete(probe);
        } catch (IOException e) {
            return String.valueOf(e.getMessage()).contains("No space left") ? Result.OUTPUT_DISK_FULL
                                                                            : Result.OUTPUT_UNWRITABLE;
        }
        return folder.toFile().getUsableSpace() < MIN_FREE_BYTES ? Result.OUTPUT_DISK_FULL : null;
    }

    private int positionInQueue(Capture c) {
        int i = 1;
        for (Capture q : queue) {
            if (q == c)
                return i;
            i++;
        }
        return -1;
    }

    private String newId() {
        String id;
        do {
            id = "cap" + System.currentTimeMillis() + "-" + (++idCounter);
        } while (captures.containsKey(id));
        return id;
    }

    private void persist() {
        Document doc = Xml.newDocument();
        Element root = doc.createElement("captures");
        doc.appendChild(root);
        for (Capture c : captures.values()) {
            Element e = Xml.child(root, "capture", null);
            e.setAttribute("id", c.id);
            e.setAttribute("type", c.type);
            e.setAttribute("state", c.state.name());
            e.setAttribute("error", c.error);
            e.setAttribute("outputPath", c.outputPath == null ? "" : c.outputPath);
            e.setAttribute("audioDeviceId", Long.toString(c.audioDeviceId));
            e.setAttribute("framesPerSecond", Long.toString(c.framesPerSecond));
            e.setAttribute("maxWidth", Long.toString(c.maxWidth));
            e.setAttribute("frames", Long.toString(c.frames));
        }
        try {
            Xml.writeAtomically(doc, listFile);
        } catch (IOException e) {
            log.line("Capture list cannot be saved: " + e);
        }
    }

    private void crash(String when) {
        log.line("Scripted crash " + when);
        Runtime.getRuntime().halt(CRASH_STATUS);
    }

    /** Frames wholly in the data file; a frame cut off by a crash is removed. */
    private static long wholeFrames(Path dataFile) {
        try (FileChannel ch = FileChannel.open(dataFile, StandardOpenOption.WRITE)) {
            long frames = ch.size() / Capture.FRAME_BYTES;
            ch.truncate(frames * Capture.FRAME_BYTES);
            return frames;
        } catch (IOException e) {
            return 0;
        }
    }

    private static Capture.State stateOf(String word) {
        for (Capture.State s : Capture.State.values())
            if (s.name().equals(word))
                return s;
        return Capture.State.RecordingIncomplete;
    }

    private static long longOf(String text, long fallback) {
        try {
            return Long.parseLong(text);
        } catch (NumberFormatException e) {
            return fallback;
        }
    }

    private static void deleteQuietly(Path p) {
        try {
            Files.deleteIfExists(p);
        } catch (IOException e) {
            // left for the user's own clean-up
        }
    }

    private static long now() {
        return System.nanoTime() / 1_000_000;
    }

    private static Thread daemon(Runnable r, String name) {
        Thread t = new Thread(r, "recmodule-" + name);
        t.setDaemon(true);
        return t;
    }
}
