package recmodule;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStream;
import java.io.InputStreamReader;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.TimeUnit;
import java.util.function.Consumer;

/**
 * A child process of the module (ffmpeg, ffprobe, pactl) whose output lines go to a listener and
 * whose last lines are kept for the log. Children are started from one long-lived thread through
 * "setpriv --pdeathsig KILL" where available, so they die with the module even on kill -9.
 */
final class Child {
    private static final Path SETPRIV = Path.of("/usr/bin/setpriv");
    private static final int KEPT_LINES = 20;
    private static final ExecutorService SPAWNER = Executors.newSingleThreadExecutor(r -> {
        Thread t = new Thread(r, "recmodule-spawner");
        t.setDaemon(true);
        return t;
    });

    private final Process process;
    private final ArrayDeque<String> lastLines = new ArrayDeque<>();

    private Child(Process process) {
        this.process = process;
    }

    /** Starts the command; its output lines (stdout and stderr together) go to `onLine`. */
    static Child start(List<String> command, Consumer<String> onLine) throws IOException {
        List<String> full = new ArrayList<>();
        if (Files.isExecutable(SETPRIV))
            full.addAll(List.of(SETPRIV.toString(), "--pdeathsig", "KILL", "--"));
        full.addAll(command);
        ProcessBuilder builder = new ProcessBuilder(full);
        Map<String, String> env = builder.environment();
        env.put("LC_ALL", "C");
        builder.redirectErrorStream(true);
        Process p;
        try {
            p = SPAWNER.submit(builder::start).get();
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new IOException("interrupted while starting " + command.get(0), e);
        } catch (ExecutionException e) {
            throw e.getCause() instanceof IOException io ? io : new IOException(e.getCause());
        }
        Child child = new Child(p);
        Thread reader = new Thread(() -> child.read(p.getInputStream(), onLine), "recmodule-child-output");
        reader.setDaemon(true);
        reader.start();
        return child;
    }

    /** Runs the command to its end (at most timeoutMs) and returns its output, or null on failure. */
    static String output(List<String> command, long timeoutMs) {
        StringBuilder text = new StringBuilder();
        try {
            Child c = start(command, line -> {
                synchronized (text) {
                    text.append(line).append('\n');
                }
            });
            if (!c.process.waitFor(timeoutMs, TimeUnit.MILLISECONDS)) {
                c.process.destroyForcibly();
                return null;
            }
            c.drained();
            if (c.process.exitValue() != 0)
                return null;
            synchronized (text) {
                return text.toString();
            }
        } catch (IOException e) {
            return null;
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            return null;
        }
    }

    boolean alive() {
        return process.isAlive();
    }

    Process process() {
        return process;
    }

    /** Asks ffmpeg to finish ("q" on its input) and waits; kills it when it does not. */
    void finish(long waitMs) {
        try {
            OutputStream in = process.getOutputStream();
            in.write('q');
            in.flush();
            in.close();
        } catch (IOException e) {
            // already gone
        }
        try {
            if (!process.waitFor(waitMs, TimeUnit.MILLISECONDS)) {
                process.destroy();
                if (!process.waitFor(2000, TimeUnit.MILLISECONDS))
                    process.destroyForcibly().waitFor(2000, TimeUnit.MILLISECONDS);
            }
        } catch (InterruptedException e) {
            process.destroyForcibly();
            Thread.currentThread().interrupt();
        }
        drained();
    }

    void kill() {
        process.destroyForcibly();
    }

    /** The last lines of output, for a log line when the child failed. */
    synchronized String tail() {
        return String.join(" | ", lastLines);
    }

    private boolean done;

    private void read(InputStream stream, Consumer<String> onLine) {
        try (BufferedReader r = new BufferedReader(new InputStreamReader(stream, StandardCharsets.UTF_8))) {
            for (String line; (line = r.readLine()) != null;) {
                synchronized (this) {
                    lastLines.add(line);
                    if (lastLines.size() > KEPT_LINES)
                        lastLines.poll();
                }
                onLine.accept(line);
            }
        } catch (IOException e) {
            // the child has gone
        } finally {
            synchronized (this) {
                done = true;
                notifyAll();
            }
        }
    }

    /** Waits (briefly) until the output reader has seen everything the child wrote. */
    private synchronized void drained() {
        long end = Capture.now() + 2000;
        while (!done && Capture.now() < end) {
            try {
                wait(100);
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
                return;
            }
        }
    }
}
