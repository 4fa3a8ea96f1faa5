package recmodule;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayDeque;
import java.util.LinkedHashMap;
import java.util.concurrent.ScheduledFuture;
import java.util.concurrent.ScheduledThreadPoolExecutor;
import java.util.concurrent.TimeUnit;
import org.w3c.dom.Document;
import org.w3c.dom.Element;
import org.w3c.dom.NodeList;

/**
 * Every capture the module knows, kept in its temporary folder so that a later run finds them:
 * the list in captures.xml (rewritten atomically on each change) and each capture's recorded
 * data below captures/, written by the backend while it records.
 *
 * All methods are thread-safe: the HTTP handlers, the recording ticker and the encoder thread
 * share the store's monitor.
 */
final class CaptureStore {
    static final String LIST_FILE = "captures.xml";
    static final String DATA_FOLDER = "captures";

    record Outcome(String code, String captureId) {
        static Outcome of(String code) {
            return new Outcome(code, null);
        }
    }

    private final Path dataFolder;
    private final Path listFile;
    private final Backend backend;
    private final ModuleLog log;
    private final LinkedHashMap<String, Capture> captures = new LinkedHashMap<>();
    private final ArrayDeque<Capture> queue = new ArrayDeque<>();
    private Capture current;
    private Capture encoding;
    private boolean stopped;
    private long idCounter;
    private Thread encoder;
    private ScheduledThreadPoolExecutor ticker;
    private ScheduledFuture<?> ticking; // the backend's check, scheduled only while a capture records

    CaptureStore(Path tempFolder, Backend backend, ModuleLog log) throws IOException {
        this.dataFolder = tempFolder.resolve(DATA_FOLDER);
        this.listFile = tempFolder.resolve(LIST_FILE);
        this.backend = backend;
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
            Capture c = new Capture(id, e.getAttribute("type"), backend.dataPath(dataFolder, id));
            c.state = stateOf(e.getAttribute("state"));
            String error = e.getAttribute("error");
            c.error = Result.ALL.contains(error) ? error : Result.OK;
            c.outputPath = e.getAttribute("outputPath");
            c.audioDeviceId = longOf(e.getAttribute("audioDeviceId"), -1);
            c.framesPerSecond = longOf(e.getAttribute("framesPerSecond"), 0);
            c.maxWidth = longOf(e.getAttribute("maxWidth"), 0);
            c.frames = longOf(e.getAttribute("frames"), 0);
            c.recordedMs = longOf(e.getAttribute("recordedMs"), 0);
            if (c.state == Capture.State.Encoded)
                c.encodingPercent = 100;
            else
                backend.recover(c);
            switch (c.state) {
                case Recording, RecordingPaused, Encoding, EncodingQueued -> {
                    c.state = Capture.State.RecordingIncomplete;
                    c.error = Result.OK;
                }
                default -> {
                }
            }
            captures.put(id, c);
            log.line("Found capture " + id + " from an earlier run: " + c.state + ", " + capturedSeconds(c) + " s");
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
                endStretch(current);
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
        long device = type.equals("video") ? -1 : audioDeviceId;
        String refused = backend.refuse(type, device);
        if (refused != null)
            return Outcome.of(refused);
        String outputProblem = Folders.outputProblem(Path.of(outputPath).getParent());
        if (outputProblem != null)
            return Outcome.of(outputProblem);
        if (dataFolder.toFile().getUsableSpace() < Folders.MIN_FREE_BYTES)
            return Outcome.of(Result.TEMP_DISK_FULL);

        String id = newId();
        Capture c = new Capture(id, type, backend.dataPath(dataFolder, id));
        c.outputPath = outputPath;
        c.audioDeviceId = device;
        c.framesPerSecond = fps;
        c.maxWidth = maxWidth;
        String problem = beginStretch(c);
        if (problem != null) {
            backend.discard(c);
            return Outcome.of(problem);
        }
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
        keepTicking();
        return Result.OK;
    }

    synchronized String unPause() {
        if (current == null || current.state != Capture.State.RecordingPaused)
            return Result.BAD_STATE_CHANGE;
        String problem = beginStretch(current);
        if (problem != null)
            return problem; // still paused: what was recorded stays, a later resume may work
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
        keepTicking();
        return Result.OK;
    }

    synchronized String cancel(String id) {
        Capture c = captures.remove(id);
        if (c == null)
            return Result.INVALID_PARAMS;
        queue.remove(c);
        if (c == current) {
            if (c.state == Capture.State.Recording)
                endStretch(c);
            current = null;
        }
        if (c == encoding)
            c.dropped = true; // the encoder removes its partial output and the data
        else
            backend.discard(c);
        persist();
        keepTicking();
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
            Xml.child(e, "captureSeconds", capturedSeconds(c));
            Xml.child(e, "encodingProgressPercent", c.encodingPercent);
            if (c.state == Capture.State.Encoding)
                Xml.child(e, "encodingQueuePosition", 0);
            else if (c.state == Capture.State.EncodingQueued)
                Xml.child(e, "encodingQueuePosition", positionInQueue(c));
            Integer level = c.state == Capture.State.Recording ? backend.inputLevel(c) : null;
            if (level != null)
                Xml.child(e, "inputLevel", level);
        }
    }

    // ---- recording ---------------------------------------------------------------------------

    private synchronized void tick() {
        if (!recording()) {
            keepTicking();
            return;
        }
        String problem = backend.check(current);
        if (problem != null && current != null)
            failRecording(current, problem);
    }

    private boolean recording() {
        return !stopped && current != null && current.state == Capture.State.Recording;
    }

    /**
     * Schedules the backend's check while a capture records and cancels it otherwise, so the
     * module sleeps between requests when nothing records. Called with the store's lock held.
     */
    private void keepTicking() {
        if (ticker == null)
            return;
        if (recording() && ticking == null)
            ticking = ticker.scheduleAtFixedRate(this::tick, backend.tickMs(), backend.tickMs(), TimeUnit.MILLISECONDS);
        else if (!recording() && ticking != null) {
            ticking.cancel(false);
            ticking = null;
        }
    }

    private String beginStretch(Capture c) {
        c.recordingSince = Capture.now(); // a backend that starts recording later moves this on
        c.state = Capture.State.Recording;
        String problem = backend.begin(c);
        if (problem != null)
            c.state = Capture.State.RecordingPaused;
        return problem;
    }

    private void endStretch(Capture c) {
        backend.end(c);
        c.recordedMs += Capture.now() - c.recordingSince;
        c.recordingSince = Capture.now();
    }

    private void failRecording(Capture c, String code) {
        log.line("Recording " + c.id + " failed: " + code);
        endStretch(c);
        c.state = Capture.State.RecordingError;
        c.error = code;
        if (c == current)
            current = null;
        persist();
        keepTicking();
    }

    private long capturedSeconds(Capture c) {
        return backend.recordedMs(c) / 1000;
    }

    // ---- encoding ----------------------------------------------------------------------------

    private void encodeLoop() {
        for (;;) {
            Capture c;
            Path target;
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
                target = Path.of(c.outputPath);
                persist();
            }
            try {
                String problem = backend.encode(c, target, job(c));
                finishEncoding(c, problem);
            } catch (InterruptedException e) {
                return;
            } catch (RuntimeException e) {
                log.line("Encoding " + c.id + " failed: " + e);
                finishEncoding(c, Result.EXCEPTION);
            }
        }
    }

    private Backend.Job job(Capture c) {
        return new Backend.Job() {
            @Override
            public void progress(int percent) {
                synchronized (CaptureStore.this) {
                    c.encodingPercent = Math.max(0, Math.min(99, percent));
                }
            }

            @Override
            public boolean cancelled() {
                synchronized (CaptureStore.this) {
                    return c.dropped || stopped;
                }
            }
        };
    }

    private synchronized void finishEncoding(Capture c, String problem) {
        if (encoding == c)
            encoding = null;
        if (c.dropped) {
            backend.discard(c); // a file finished before the cancel stays
            return;
        }
        if (stopped)
            return; // listed as encoding: the next run offers it again
        if (problem == null) {
            backend.discard(c);
            c.encodingPercent = 100;
            c.state = Capture.State.Encoded;
            c.error = Result.OK;
        } else {
            c.state = Capture.State.EncodingError;
            c.error = problem;
        }
        log.line("Encoding " + c.id + " ended: " + c.state + " " + c.error);
        persist();
    }

    // ---- helpers -----------------------------------------------------------------------------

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
            e.setAttribute("recordedMs", Long.toString(c.recordedMs));
        }
        try {
            Xml.writeAtomically(doc, listFile);
        } catch (IOException e) {
            log.line("Capture list cannot be saved: " + e);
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

    private static Thread daemon(Runnable r, String name) {
        Thread t = new Thread(r, "recmodule-" + name);
        t.setDaemon(true);
        return t;
    }
}
