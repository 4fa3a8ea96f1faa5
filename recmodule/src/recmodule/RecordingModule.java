package recmodule;

import java.io.IOException;
import java.nio.channels.FileChannel;
import java.nio.channels.FileLock;
import java.nio.channels.OverlappingFileLockException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;
import java.util.concurrent.CountDownLatch;

/** One serving run: checks its arguments, takes the temporary folder, answers until told to stop. */
public final class RecordingModule {
    public static final int MISSING_ARGUMENT = -1;
    public static final int TEMP_NOT_WRITABLE = -2;
    public static final int ANOTHER_INSTANCE = -3;
    public static final int PORT_NOT_AVAILABLE = -4;
    static final String LOCK_FILE = "recmodule.lock";

    private final CountDownLatch stop = new CountDownLatch(1);

    /** Ends serving (Shutdown command, or the program has ended). Thread-safe. */
    public void requestStop() {
        stop.countDown();
    }

    public int serve(ModuleCommandLine args) {
        if (args.port < 0 || args.tempFolder == null)
            return MISSING_ARGUMENT;
        Path temp = args.tempFolder;
        try {
            Files.createDirectories(temp);
            Path probe = Files.createTempFile(temp, ".recmodule", ".probe");
            Files.delete(probe);
        } catch (IOException | SecurityException e) {
            return TEMP_NOT_WRITABLE;
        }
        ModuleLog log = new ModuleLog(temp);
        Knobs knobs = new Knobs(temp);
        try (FileChannel lockChannel = FileChannel.open(temp.resolve(LOCK_FILE), StandardOpenOption.CREATE,
                     StandardOpenOption.WRITE)) {
            FileLock lock = tryLock(lockChannel);
            if (lock == null) {
                log.line("Another instance serves this folder");
                return ANOTHER_INSTANCE;
            }
            ModuleToken token = ModuleToken.forServing(System.getenv(ModuleToken.VARIABLE), temp, log);
            if (token == null)
                return MISSING_ARGUMENT;
            Backend backend = backendFor(temp, knobs, log);
            log.line("Backend: " + backend.getClass().getSimpleName());
            CaptureStore store = new CaptureStore(temp, backend, log);
            CommandServer server = new CommandServer(store, backend, knobs, log, token, this::requestStop);
            if (!server.start(args.port)) {
                token.discard();
                return PORT_NOT_AVAILABLE;
            }
            log.line("Serving on 127.0.0.1:" + args.port + ", parent " + args.parentPid);
            try {
                store.load();
            } catch (IOException e) {
                log.line("Captures of an earlier run cannot be read: " + e);
            }
            store.startWorkers();
            stop.await();
            server.stop();
            store.stopWorkers();
            token.discard();
            log.line("Stopped");
            lock.release();
            return 0;
        } catch (IOException e) {
            log.line("Temporary folder unusable: " + e);
            return TEMP_NOT_WRITABLE;
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            return 0;
        }
    }

    /** The ffmpeg backend, or the synthetic one when the setting "backend" says "synthetic". */
    static Backend backendFor(Path temp, Knobs knobs, ModuleLog log) {
        if (knobs.get("backend", "ffmpeg").equalsIgnoreCase("synthetic"))
            return new SyntheticBackend(knobs, log);
        return new FfmpegBackend(temp, knobs, log);
    }

    /** The "-test" result: 0 when recording is possible. */
    public static int environmentCheck(Knobs knobs) {
        if (knobs.get("backend", "ffmpeg").equalsIgnoreCase("synthetic"))
            return (int) knobs.number("testResult", 0);
        return FfmpegBackend.environmentCheck(knobs);
    }

    private static FileLock tryLock(FileChannel channel) throws IOException {
        try {
            return channel.tryLock();
        } catch (OverlappingFileLockException e) {
            return null;
        }
    }
}
