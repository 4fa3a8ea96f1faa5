import java.io.File;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;

/**
 * A module for launcher tests, steered by words on its command line: -pid=N (watch N),
 * -awaitParent (write awaiting-parent.txt, then wait up to 20 s for notifyParentDeath),
 * -linger (wait 500 ms), -throw, -result=N (run's result). It writes what it saw to
 * run-report.txt in the working folder.
 */
public final class Main {
    private static final CountDownLatch death = new CountDownLatch(1);
    private static volatile String deathFlag = "none";
    private static volatile long deathAtMs = -1;
    private static final long startMs = System.nanoTime() / 1_000_000;

    public static int getWatchParentId(String line) {
        String pid = word(line, "-pid=");
        return pid == null ? -1 : Integer.parseInt(pid);
    }

    public static int run(String line) throws Exception {
        String jar = new File(Main.class.getProtectionDomain().getCodeSource().getLocation().toURI()).getName();
        if (line.contains(" -throw"))
            throw new IllegalStateException("module failed on purpose");
        if (line.contains(" -awaitParent")) {
            Files.writeString(Path.of("awaiting-parent.txt"), "");
            death.await(20, TimeUnit.SECONDS);
        }
        if (line.contains(" -linger"))
            Thread.sleep(500);
        String report = "jar=" + jar + "\nline=" + line + "\nparentDeath=" + deathFlag + "\nafterMs="
                + (deathAtMs < 0 ? -1 : deathAtMs - startMs) + "\n";
        Files.writeString(Path.of("run-report.txt"), report);
        String result = word(line, "-result=");
        return result == null ? 0 : Integer.parseInt(result);
    }

    public static void notifyParentDeath(boolean couldNotWatch) {
        deathAtMs = System.nanoTime() / 1_000_000;
        deathFlag = Boolean.toString(couldNotWatch);
        death.countDown();
    }

    private static String word(String line, String prefix) {
        for (String w : line.split(" "))
            if (w.startsWith(prefix))
                return w.substring(prefix.length());
        return null;
    }
}
