package recmodule;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.DirectoryStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.nio.file.StandardOpenOption;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.concurrent.TimeUnit;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * Records through ffmpeg child processes: the X display's primary screen (x11grab) and the
 * PulseAudio/PipeWire source chosen by its id. Each stretch of recording (from start or resume to
 * pause or stop) is one ffmpeg run writing self-contained MPEG-TS segments of a few seconds into
 * captures/<id>/, next to a journal of the stretches, so a crash loses at most the segment being
 * written. Encoding joins the segments into an H.264 + AAC .mp4 or an AAC .m4a.
 *
 * Settings (control file or environment, as for the knobs): ffmpeg and ffprobe (the programs),
 * segmentSeconds (default 5), tempReserveBytes (free space kept in the temporary folder; below it
 * a recording stops with TEMP_DISK_FULL; default 256 MiB), outputReserveBytes (free space the
 * output folder needs before an encoding starts; default 1 MiB), encodePreset (x264, default
 * veryfast).
 */
final class FfmpegBackend implements Backend {
    static final int NO_FFMPEG = 1;
    static final int FFMPEG_BROKEN = 2;
    static final int NOTHING_TO_RECORD = 3;
    static final String JOURNAL = "journal.txt";
    private static final long START_WAIT_MS = 4000;
    private static final long SCREEN_CHECK_MS = 10_000;
    private static final long STOP_WAIT_MS = 5000;
    private static final long TICK_MS = 1000;
    private static final long DEFAULT_RESERVE = 256L << 20;
    private static final Pattern MOMENTARY = Pattern.compile("\\bM:\\s*(-?[0-9.]+|-?inf|nan)");
    private static final Pattern SEGMENT = Pattern.compile("s(\\d{3})-(\\d{5})\\.ts");

    /** One running stretch: its ffmpeg and what its output has told so far. */
    private static final class Stretch {
        Child child;
        volatile boolean started;
        volatile long openedAt; // when the first input opened: the recording starts there
        volatile Integer level;
        volatile String failure;
    }

    private final Path tempFolder;
    private final Knobs settings;
    private final ModuleLog log;
    private final Map<String, Stretch> running = new HashMap<>();

    FfmpegBackend(Path tempFolder, Knobs settings, ModuleLog log) {
        this.tempFolder = tempFolder;
        this.settings = settings;
        this.log = log;
    }

    private String ffmpeg() {
        return settings.get("ffmpeg", "ffmpeg");
    }

    private String ffprobe() {
        return settings.get("ffprobe", "ffprobe");
    }

    /**
     * The "-test" check: whether ffmpeg can be found and run, and whether there is anything to
     * record with it: a screen (an X display that ffmpeg can grab a frame from) or sound (a sound
     * server that lists a source). Explains itself on stderr.
     */
    static int environmentCheck(Knobs settings) {
        String ffmpeg = settings.get("ffmpeg", "ffmpeg");
        boolean found = ffmpeg.contains("/") ? Files.isExecutable(Path.of(ffmpeg)) : PulseSources.onPath(ffmpeg);
        if (!found) {
            System.err.println("Recording module: " + ffmpeg + " not found; install ffmpeg to record");
            return NO_FFMPEG;
        }
        if (Child.output(List.of(ffmpeg, "-hide_banner", "-version"), 10_000) == null) {
            System.err.println("Recording module: " + ffmpeg + " does not run");
            return FFMPEG_BROKEN;
        }
        String screenProblem = screenProblem(ffmpeg);
        boolean sound = !PulseSources.list().isEmpty();
        String soundProblem = "no sound server answers with a source (pactl list sources)";
        if (screenProblem != null && !sound) {
            System.err.println("Recording module: nothing can be recorded: " + screenProblem + ", and " + soundProblem);
            return NOTHING_TO_RECORD;
        }
        if (screenProblem != null)
            System.err.println("Recording module: " + screenProblem + ": sound only");
        else if (!sound)
            System.err.println("Recording module: " + soundProblem + ": screen only");
        else
            System.err.println("Recording module: screen and sound can be recorded");
        return 0;
    }

    /** Why the screen cannot be recorded, or null when ffmpeg grabs a frame from the X display. */
    private static String screenProblem(String ffmpeg) {
        String display = display();
        if (display == null)
            return "no X display (DISPLAY is not set)";
        List<String> grab = List.of(ffmpeg, "-hide_banner", "-nostats", "-loglevel", "error", "-f", "x11grab", "-i",
                display, "-frames:v", "1", "-f", "null", "-");
        if (Child.output(grab, SCREEN_CHECK_MS) == null)
            return "the X display " + display + " cannot be opened";
        return null;
    }

    @Override
    public int environmentCheck() {
        return environmentCheck(settings);
    }

    @Override
    public List<AudioDevices.Device> devices() {
        boolean controllable = PulseSources.controlInstalled();
        List<AudioDevices.Device> devices = new ArrayList<>();
        for (PulseSources.Source s : PulseSources.list())
            devices.add(new AudioDevices.Device(s.id(), s.description(), controllable));
        return devices;
    }

    @Override
    public String openControl(long deviceId) {
        if (PulseSources.find(deviceId) == null || !PulseSources.controlInstalled())
            return Result.AUDIO_DEVICE_FAILED;
        try {
            // The input devices tab; the program is left running on its own.
            new ProcessBuilder("pavucontrol", "--tab=4").redirectErrorStream(true)
                    .redirectOutput(ProcessBuilder.Redirect.DISCARD).start();
            return Result.OK;
        } catch (IOException e) {
            log.line("Sound settings cannot be opened: " + e);
            return Result.AUDIO_DEVICE_FAILED;
        }
    }

    @Override
    public String refuse(String type, long audioDeviceId) {
        if (!type.equals("audio") && display() == null) {
            log.line("A " + type + " capture needs an X display, and DISPLAY is not set "
                     + "(a Wayland session without XWayland?): only sound can be recorded here");
            return Result.INVALID_PARAMS;
        }
        if (!type.equals("video") && PulseSources.find(audioDeviceId) == null) {
            log.line("Sound input " + audioDeviceId + " is not among the sound server's sources");
            return Result.AUDIO_DEVICE_FAILED;
        }
        if (tempFolder.toFile().getUsableSpace() < reserve())
            return Result.TEMP_DISK_FULL;
        return null;
    }

    @Override
    public Path dataPath(Path dataFolder, String id) {
        return dataFolder.resolve(id);
    }

    @Override
    public String begin(Capture c) {
        PulseSources.Source source = null;
        if (c.withSound()) {
            source = PulseSources.find(c.audioDeviceId);
            if (source == null)
                return Result.AUDIO_DEVICE_FAILED;
        }
        int number;
        try {
            OwnerOnly.createFolders(c.data);
            number = stretches(c.data) + 1;
            journal(c, "begin " + number);
        } catch (IOException e) {
            log.line("Recording data cannot be written: " + e);
            return Folders.noSpace(e) ? Result.TEMP_DISK_FULL : Result.EXCEPTION;
        }
        Stretch stretch = new Stretch();
        List<String> command = recordCommand(c, source, number);
        try {
            stretch.child = Child.start(command, line -> onRecordingLine(stretch, line));
        } catch (IOException e) {
            log.line("ffmpeg cannot be started: " + e);
            return Result.EXCEPTION;
        }
        synchronized (stretch) {
            long end = Capture.now() + START_WAIT_MS;
            while (!stretch.started && stretch.child.alive() && Capture.now() < end) {
                try {
                    stretch.wait(50);
                } catch (InterruptedException e) {
                    Thread.currentThread().interrupt();
                    break;
                }
            }
        }
        if (!stretch.child.alive()) {
            stretch.child.finish(0);
            String why = startFailure(stretch.child.tail());
            log.line("Recording " + c.id + " could not start (" + why + "): " + stretch.child.tail());
            return why;
        }
        running.put(c.id, stretch);
        // ffmpeg keeps what its inputs delivered from their opening on (timestamps are wall time).
        c.recordingSince = stretch.openedAt != 0 ? stretch.openedAt : Capture.now();
        log.line("Recording " + c.id + " stretch " + number + ": " + String.join(" ", command));
        return null;
    }

    @Override
    public void end(Capture c) {
        Stretch stretch = running.remove(c.id);
        if (stretch == null)
            return;
        stretch.child.finish(STOP_WAIT_MS);
        try {
            journal(c, "end " + stretches(c.data) + " " + (Capture.now() - c.recordingSince));
        } catch (IOException e) {
            log.line("Journal of " + c.id + " cannot be written: " + e);
        }
    }

    @Override
    public String check(Capture c) {
        Stretch stretch = running.get(c.id);
        if (stretch == null)
            return null;
        if (tempFolder.toFile().getUsableSpace() < reserve()) {
            log.line("Temporary folder " + tempFolder + " has less than " + reserve() + " bytes free");
            return Result.TEMP_DISK_FULL;
        }
        if (!stretch.child.alive()) {
            log.line("ffmpeg of " + c.id + " ended while recording: " + stretch.child.tail());
            if (tempFolder.toFile().getUsableSpace() < reserve() || stretch.child.tail().contains("No space left"))
                return Result.TEMP_DISK_FULL;
            return stretch.child.tail().contains("pulse") ? Result.AUDIO_DEVICE_FAILED : Result.EXCEPTION;
        }
        return null;
    }

    @Override
    public long tickMs() {
        return TICK_MS;
    }

    @Override
    public long recordedMs(Capture c) {
        long ms = c.recordedMs;
        if (c.state == Capture.State.Recording)
            ms += Capture.now() - c.recordingSince;
        return ms;
    }

    @Override
    public void recover(Capture c) {
        // Only a capture cut off while it recorded or encoded needs measuring; the others kept
        // their length in the list, and measuring a long lesson's segments takes a while.
        boolean measured = switch (c.state) {
            case RecordingError, RecordingIncomplete, EncodingError -> c.recordedMs > 0;
            default -> false;
        };
        if (measured || !Files.isDirectory(c.data))
            return;
        long ms = 0;
        for (Piece piece : pieces(c.data))
            ms += piece.ms;
        c.recordedMs = ms;
    }

    @Override
    public String encode(Capture c, Path target, Job job) throws InterruptedException {
        String problem = Folders.outputProblem(target.getParent(),
                settings.number("outputReserveBytes", Folders.MIN_FREE_BYTES));
        if (problem != null) {
            log.line("Output folder of " + target + " cannot take the recording: " + problem);
            return problem;
        }
        if (segments(c.data).isEmpty()) {
            log.line("Capture " + c.id + " has no recorded segments");
            return Result.EXCEPTION;
        }
        long totalMs = 0;
        StringBuilder list = new StringBuilder();
        for (Piece piece : pieces(c.data)) {
            totalMs += piece.ms;
            list.append("file '").append(piece.file.toString().replace("'", "'\\''")).append("'\n");
            if (piece.outpointMs >= 0)
                list.append(String.format(Locale.ROOT, "outpoint %.3f%n", piece.outpointMs / 1000.0));
        }
        Path listFile = c.data.resolve("concat.txt");
        Path part = target.resolveSibling("." + target.getFileName() + "." + c.id + ".part");
        try {
            Files.writeString(listFile, list.toString(), StandardCharsets.UTF_8);
        } catch (IOException e) {
            log.line("Segment list of " + c.id + " cannot be written: " + e);
            return Result.TEMP_DISK_FULL;
        }
        final long total = Math.max(1, totalMs);
        Child child;
        try {
            child = Child.start(encodeCommand(c, listFile, part), line -> {
                if (line.startsWith("out_time_us=")) {
                    try {
                        job.progress((int) (Long.parseLong(line.substring(12).trim()) / 10 / total));
                    } catch (NumberFormatException e) {
                        // "N/A" before the first frame
                    }
                }
            });
        } catch (IOException e) {
            log.line("ffmpeg cannot be started: " + e);
            return Result.EXCEPTION;
        }
        while (!child.process().waitFor(200, TimeUnit.MILLISECONDS)) {
            if (job.cancelled()) {
                child.kill();
                child.process().waitFor();
                Folders.deleteQuietly(part);
                return null;
            }
        }
        child.finish(0);
        if (child.process().exitValue() != 0) {
            Folders.deleteQuietly(part);
            log.line("Encoding " + c.id + " failed: " + child.tail());
            if (target.getParent().toFile().getUsableSpace() < Folders.MIN_FREE_BYTES
                    || child.tail().contains("No space left"))
                return Result.OUTPUT_DISK_FULL;
            return child.tail().contains("Permission denied") ? Result.OUTPUT_UNWRITABLE : Result.EXCEPTION;
        }
        try {
            Files.move(part, target, StandardCopyOption.REPLACE_EXISTING, StandardCopyOption.ATOMIC_MOVE);
        } catch (IOException e) {
            Folders.deleteQuietly(part);
            log.line("Output " + target + " cannot be written: " + e);
            return Result.OUTPUT_UNWRITABLE;
        }
        return null;
    }

    @Override
    public void discard(Capture c) {
        Stretch stretch = running.remove(c.id);
        if (stretch != null)
            stretch.child.kill();
        if (!Files.isDirectory(c.data))
            return;
        try (DirectoryStream<Path> files = Files.newDirectoryStream(c.data)) {
            for (Path f : files)
                Folders.deleteQuietly(f);
        } catch (IOException e) {
            // left for the user's own clean-up
        }
        Folders.deleteQuietly(c.data);
    }

    @Override
    public Integer inputLevel(Capture c) {
        Stretch stretch = running.get(c.id);
        return stretch == null || !c.withSound() ? null : stretch.level;
    }

    // ---- ffmpeg command lines ------------------------------------------------------------------

    private List<String> recordCommand(Capture c, PulseSources.Source source, int stretch) {
        long fps = Math.max(1, Math.min(60, c.framesPerSecond));
        long width = Math.max(2, c.maxWidth - c.maxWidth % 2);
        String segmentSeconds = Long.toString(Math.max(1, settings.number("segmentSeconds", 5)));
        List<String> cmd = new ArrayList<>(List.of(ffmpeg(), "-hide_banner", "-nostats", "-loglevel", "info"));
        if (source != null)
            cmd.addAll(List.of("-probesize", "32", "-analyzeduration", "0", "-thread_queue_size", "1024", "-f", "pulse",
                    "-fragment_size", "4096", "-i", source.name()));
        if (c.withPicture()) {
            cmd.addAll(List.of("-probesize", "32", "-analyzeduration", "0", "-thread_queue_size", "512", "-f", "x11grab",
                    "-framerate", Long.toString(fps)));
            String[] screen = primaryScreen();
            if (screen != null)
                cmd.addAll(List.of("-video_size", screen[0]));
            cmd.addAll(List.of("-i", display() + (screen != null ? screen[1] : "")));
            cmd.addAll(List.of("-filter:v", "scale=w='trunc(min(iw\\," + width + ")/2)*2':h=-2", "-c:v", "libx264",
                    "-preset", "ultrafast", "-crf", "20", "-pix_fmt", "yuv420p", "-force_key_frames",
                    "expr:gte(t,n_forced*" + segmentSeconds + ")"));
        }
        if (source != null)
            cmd.addAll(List.of("-filter:a", "ebur128=framelog=info", "-c:a", "aac", "-b:a", "128k"));
        cmd.addAll(List.of("-f", "segment", "-segment_time", segmentSeconds, "-segment_format", "mpegts",
                "-reset_timestamps", "1", c.data.resolve(String.format(Locale.ROOT, "s%03d-%%05d.ts", stretch)).toString()));
        return cmd;
    }

    private List<String> encodeCommand(Capture c, Path listFile, Path part) {
        List<String> cmd = new ArrayList<>(List.of(ffmpeg(), "-hide_banner", "-nostats", "-loglevel", "error", "-y",
                "-f", "concat", "-safe", "0", "-i", listFile.toString()));
        if (c.withPicture())
            cmd.addAll(List.of("-c:v", "libx264", "-preset", settings.get("encodePreset", "veryfast"), "-crf", "23",
                    "-pix_fmt", "yuv420p"));
        else
            cmd.add("-vn");
        if (c.withSound())
            cmd.addAll(List.of("-c:a", "aac", "-b:a", "128k"));
        else
            cmd.add("-an");
        cmd.addAll(List.of("-movflags", "+faststart", "-f", "mp4", "-progress", "pipe:1", part.toString()));
        return cmd;
    }

    private void onRecordingLine(Stretch stretch, String line) {
        if (line.startsWith("Input #") && stretch.openedAt == 0)
            stretch.openedAt = Capture.now();
        if (line.contains("Press [q] to stop")) {
            synchronized (stretch) {
                stretch.started = true;
                stretch.notifyAll();
            }
            return;
        }
        Matcher m = MOMENTARY.matcher(line);
        if (line.contains("Parsed_ebur128") && m.find()) {
            double db;
            try {
                db = Double.parseDouble(m.group(1));
            } catch (NumberFormatException e) {
                db = -120;
            }
            stretch.level = (int) Math.round(Double.isNaN(db) ? -120 : Math.max(-120, Math.min(0, db)));
        }
    }

    private static String startFailure(String output) {
        String lower = output.toLowerCase(Locale.ROOT);
        if (lower.contains("x11grab") || lower.contains("display"))
            return Result.INVALID_PARAMS;
        if (lower.contains("pulse") || lower.contains("no such entity") || lower.contains("connection refused"))
            return Result.AUDIO_DEVICE_FAILED;
        if (lower.contains("no space left"))
            return Result.TEMP_DISK_FULL;
        return Result.EXCEPTION;
    }

    // ---- the display -----------------------------------------------------------------------------

    private static String display() {
        String d = System.getenv("DISPLAY");
        return d == null || d.isEmpty() ? null : d;
    }

    /** The primary screen's size and offset ("1280x720", "+0,0") from xrandr, or null for the whole display. */
    private static String[] primaryScreen() {
        if (!PulseSources.onPath("xrandr"))
            return null;
        String text = Child.output(List.of("xrandr", "--current"), 3000);
        if (text == null)
            return null;
        Matcher m = Pattern.compile(" connected primary (\\d+x\\d+)\\+(\\d+)\\+(\\d+)").matcher(text);
        return m.find() ? new String[] {m.group(1), "+" + m.group(2) + "," + m.group(3)} : null;
    }

    // ---- segments and journal ------------------------------------------------------------------

    private long reserve() {
        return Math.max(Folders.MIN_FREE_BYTES, settings.number("tempReserveBytes", DEFAULT_RESERVE));
    }

    private void journal(Capture c, String entry) throws IOException {
        Files.writeString(c.data.resolve(JOURNAL), entry + " " + System.currentTimeMillis() + "\n",
                StandardCharsets.UTF_8, StandardOpenOption.CREATE, StandardOpenOption.APPEND, StandardOpenOption.SYNC);
    }

    /** Stretches begun so far, from the journal. */
    private static int stretches(Path folder) throws IOException {
        Path journal = folder.resolve(JOURNAL);
        if (!Files.exists(journal))
            return 0;
        int n = 0;
        for (String line : Files.readAllLines(journal, StandardCharsets.UTF_8))
            if (line.startsWith("begin "))
                n++;
        return n;
    }

    /** The capture's segments in recording order. */
    private static List<Path> segments(Path folder) {
        List<Path> found = new ArrayList<>();
        try (DirectoryStream<Path> files = Files.newDirectoryStream(folder, "s*.ts")) {
            for (Path f : files)
                if (SEGMENT.matcher(f.getFileName().toString()).matches())
                    found.add(f);
        } catch (IOException e) {
            return found;
        }
        found.sort((a, b) -> a.getFileName().toString().compareTo(b.getFileName().toString()));
        return found;
    }

    /** A segment to join: its length, and where to cut it (file time, ms; -1: at its end). */
    private record Piece(Path file, long ms, long outpointMs) {
    }

    /**
     * The segments to join, in order, each stretch cut to the time it recorded by the journal:
     * a sound server may hand over a little sound from before the stretch began, which would
     * otherwise lengthen every stretch. A stretch without an end in the journal (a crash) is
     * taken whole; an unreadable segment (cut off by a crash) is removed.
     */
    private List<Piece> pieces(Path folder) {
        Map<Integer, Long> recorded = new HashMap<>();
        try {
            Path journal = folder.resolve(JOURNAL);
            if (Files.exists(journal))
                for (String line : Files.readAllLines(journal, StandardCharsets.UTF_8)) {
                    String[] f = line.split(" ");
                    if (f.length >= 3 && f[0].equals("end"))
                        recorded.put(Integer.parseInt(f[1]), Long.parseLong(f[2]));
                }
        } catch (IOException | NumberFormatException e) {
            log.line("Journal of " + folder + " unreadable, segments taken whole: " + e);
        }
        List<Piece> pieces = new ArrayList<>();
        int stretch = -1;
        long soFar = 0;
        for (Path segment : segments(folder)) {
            Matcher m = SEGMENT.matcher(segment.getFileName().toString());
            if (!m.matches())
                continue;
            int number = Integer.parseInt(m.group(1));
            if (number != stretch) {
                stretch = number;
                soFar = 0;
            }
            long[] probed = probe(segment);
            if (probed == null) {
                log.line("Segment " + segment + " holds nothing readable and is left out");
                Folders.deleteQuietly(segment);
                continue;
            }
            long limit = recorded.getOrDefault(number, Long.MAX_VALUE);
            if (soFar >= limit)
                continue;
            long ms = probed[1];
            long outpoint = -1;
            if (soFar + ms > limit) {
                ms = limit - soFar;
                outpoint = probed[0] + ms;
            }
            soFar += ms;
            pieces.add(new Piece(segment, ms, outpoint));
        }
        return pieces;
    }

    /** A segment's start time and duration in ms, or null when ffprobe cannot read it. */
    private long[] probe(Path segment) {
        String text = Child.output(List.of(ffprobe(), "-v", "error", "-show_entries", "format=start_time,duration",
                "-of", "default=noprint_wrappers=1", segment.toString()), 10_000);
        if (text == null)
            return null;
        long start = -1;
        long duration = -1;
        for (String line : text.split("\n")) {
            try {
                if (line.startsWith("start_time="))
                    start = Math.round(Double.parseDouble(line.substring(11).trim()) * 1000);
                else if (line.startsWith("duration="))
                    duration = Math.round(Double.parseDouble(line.substring(9).trim()) * 1000);
            } catch (NumberFormatException e) {
                return null;
            }
        }
        return start < 0 || duration <= 0 ? null : new long[] {start, duration};
    }
}
