import java.nio.file.Files;
import java.nio.file.Path;

/** A module without getWatchParentId. */
public final class Main {
    public static int run(String line) throws Exception {
        Files.writeString(Path.of("run-report.txt"), "jar=nowatch\nline=" + line + "\n");
        return 0;
    }

    public static void notifyParentDeath(boolean couldNotWatch) {
        throw new IllegalStateException("no parent was named");
    }
}
