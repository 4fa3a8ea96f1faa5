package recmodule;

import java.io.IOException;
import java.nio.file.DirectoryStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.time.LocalDateTime;
import java.time.format.DateTimeFormatter;
import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Set;
import java.util.concurrent.ScheduledFuture;
import java.util.concurrent.ScheduledThreadPoolExecutor;
import java.util.concurrent.TimeUnit;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import org.w3c.dom.Document;
import org.w3c.dom.Element;
import org.w3c.dom.NodeList;

/**
 * Every capture the module knows, kept in its temporary folder so that a later run finds them:
 * the list in captures.xml (rewritten atomically on each change), and below captures/ each
 * capture's own file <id>.xml (the capture as the list holds it, for taking it up again without
 * the list) and its recorded data, written by the backend while it records.
 *
 * All methods are thread-safe: the HTTP handlers, the recording ticker and the encoder thread
 * share the store's monitor.
 */
final class CaptureStore {
    static final String LIST_FILE = "captures.xml";
    static final String DATA_FOLDER = "captures";
    /** A capture's own file: captures/<id>.xml. */
    static final String OWN_FILE_SUFFIX = ".xml";
    private static final Set<String> TYPES = Set.of("audio", "video", "audiovideo");
    private static final Pattern ID_PATTERN = Pattern.compile("cap(\\d{1,18})-(\\d{1,18})");
    private static final DateTimeFormatter ASIDE_STAMP = DateTimeFormatter.ofPattern("yyyyMMdd-HHmmss-SSS");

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
        OwnerOnly.createFolders(dataFolder);
    }

    // ---- life cycle --------------------------------------------------------------------------

    /**
     * Takes up the captures of an earlier run; those it left unfinished become RecordingIncomplete.
     * They come from the list and, for any capture the list lacks, from the capture's own file
     * beside its data. An unreadable list is kept aside under another name, and then every
     * capture comes from its own file.
     */
    synchronized void load() throws IOException {
        for (Element e : listed())
            restore(e);
        recoverUnlisted();
        persist();
    }

    /** The capture elements of the list; none when there is no list or it cannot be read. */
    private List<Element> listed() {
        if (!Files.exists(listFile))
            return List.of();
        List<Element> found = new ArrayList<>();
        try {
            Element root = Xml.read(listFile).getDocumentElement();
            if (!root.getTagName().equals("captures"))
                throw new IOException("its root element is <" + root.getTagName() + ">, not <captures>");
            NodeList nodes = root.getElementsByTagName("capture");
            for (int i = 0; i < nodes.getLength(); i++)
                found.add((Element) nodes.item(i));
            return found;
        } catch (IOException e) {
            Path aside = listFile.resolveSibling(LIST_FILE + ".unreadable-" + ASIDE_STAMP.format(LocalDateTime.now()));
            try {
                Files.move(listFile, aside);
                log.line("Capture list unreadable (" + e.getMessage() + "): kept as " + aside.getFileName()
                         + "; captures are taken from their own files");
            } catch (IOException moveFailed) {
                log.line("Capture list unreadable (" + e.getMessage() + ") and cannot be kept aside (" + moveFailed
                         + "); captures are taken from their own files");
            }
            return List.of();
        }
    }

    /** Adds the capture an element describes, unless it names none or one already known. */
    private boolean restore(Element e) {
        String id = Xml.attribute(e, "id");
        if (!validId(id) || captures.containsKey(id))
            return false;
        String type = Xml.attribute(e, "type");
        Capture c = new Capture(id, TYPES.contains(type) ? type : "audiovideo", backend.dataPath(dataFolder, id));
        c.state = stateOf(Xml.attribute(e, "state"));
        String error = Xml.attribute(e, "error");
        c.error = Result.ALL.contains(error) ? error : Result.OK;
        c.outputPath = Xml.attribute(e, "outputPath");
        c.audioDeviceId = longOf(Xml.attribute(e, "audioDeviceId"), -1);
        c.framesPerSecond = longOf(Xml.attribute(e, "framesPerSecond"), 0);
        c.maxWidth = longOf(Xml.attribute(e, "maxWidth"), 0);
        c.frames = longOf(Xml.attribute(e, "frames"), 0);
        c.recordedMs = longOf(Xml.attribute(e, "recordedMs"), 0);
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
        if (!Files.exists(ownFile(id)))
            saveOwnFile(c); // listed by a module from before captures had their own files
        log.line("Found capture " + id + " from an earlier run: " + c.state + ", " + capturedSeconds(c) + " s");
        return true;
    }

    /** Takes up, oldest first, the captures whose own file is there but which the list lacks. */
    private void recoverUnlisted() {
        List<Path> files = new ArrayList<>();
        try (DirectoryStream<Path> found = Files.newDirectoryStream(dataFolder, "*" + OWN_FILE_SUFFIX)) {
            for (Path f : found)
                if (!captures.containsKey(idOfOwnFile(f)))
                    files.add(f);
        } catch (IOException e) {
            log.line("Capture folder " + dataFolder + " cannot be read: " + e);
            return;
        }
        files.sort(Comparator.comparing(CaptureStore::idOfOwnFile, CaptureStore::compareIds));
        for (Path f : files) {
            try {
                Element e = Xml.read(f).getDocumentElement();
                if (!Xml.attribute(e, "id").equals(idOfOwnFile(f)))
                    throw new IOException("it names another capture");
                if (restore(e))
                    log.line("Capture " + idOfOwnFile(f) + " was missing from the list and is taken from "
                             + f.getFileName());
            } catch (IOException e) {
                log.line("Capture file " + f + " is unreadable and left as it is: " + e.getMessage());
            }
        }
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
        saveOwnFile(c);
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
        saveOwnFile(c);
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
        Folders.deleteQuietly(ownFile(id));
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
        saveOwnFile(c);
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
        saveOwnFile(c);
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
        for (Capture c : captures.values())
            root.appendChild(element(doc, c));
        try {
            Xml.writeAtomically(doc, listFile);
        } catch (IOException e) {
            log.line("Capture list cannot be saved: " + e);
        }
    }

    /**
     * Writes the capture's own file beside its data: the capture as the list holds it, from which
     * it is taken up again should the list be lost or unreadable. Written when the capture starts
     * and when its output path or its outcome changes.
     */
    private void saveOwnFile(Capture c) {
        Document doc = Xml.newDocument();
        doc.appendChild(element(doc, c));
        try {
            Xml.writeAtomically(doc, ownFile(c.id));
        } catch (IOException e) {
            log.line("File of capture " + c.id + " cannot be saved: " + e);
        }
    }

    private Path ownFile(String id) {
        return dataFolder.resolve(id + OWN_FILE_SUFFIX);
    }

    private static String idOfOwnFile(Path file) {
        String name = file.getFileName().toString();
        return name.substring(0, name.length() - OWN_FILE_SUFFIX.length());
    }

    private static Element element(Document doc, Capture c) {
        Element e = doc.createElement("capture");
        Xml.setAttribute(e, "id", c.id);
        Xml.setAttribute(e, "type", c.type);
        Xml.setAttribute(e, "state", c.state.name());
        Xml.setAttribute(e, "error", c.error);
        Xml.setAttribute(e, "outputPath", c.outputPath == null ? "" : c.outputPath);
        Xml.setAttribute(e, "audioDeviceId", Long.toString(c.audioDeviceId));
        Xml.setAttribute(e, "framesPerSecond", Long.toString(c.framesPerSecond));
        Xml.setAttribute(e, "maxWidth", Long.toString(c.maxWidth));
        Xml.setAttribute(e, "frames", Long.toString(c.frames));
        Xml.setAttribute(e, "recordedMs", Long.toString(c.recordedMs));
        return e;
    }

    private static boolean validId(String id) {
        return id.matches("[A-Za-z0-9-]+");
    }

    /** Ids as newId() makes them ("cap", milliseconds, "-", a counter) in the order they were made. */
    private static int compareIds(String a, String b) {
        long[] x = idNumbers(a);
        long[] y = idNumbers(b);
        if (x != null && y != null && (x[0] != y[0] || x[1] != y[1]))
            return x[0] != y[0] ? Long.compare(x[0], y[0]) : Long.compare(x[1], y[1]);
        return a.compareTo(b);
    }

    private static long[] idNumbers(String id) {
        Matcher m = ID_PATTERN.matcher(id);
        return m.matches() ? new long[] {longOf(m.group(1), 0), longOf(m.group(2), 0)} : null;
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
