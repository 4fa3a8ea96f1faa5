package recmodule;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;

/** Checks of the folders the module writes into. */
final class Folders {
    static final long MIN_FREE_BYTES = 1L << 20;

    private Folders() {
    }

    /** Why files cannot be written into the output folder (a result code), or null when they can. */
    static String outputProblem(Path folder) {
        return outputProblem(folder, MIN_FREE_BYTES);
    }

    /** As above, with `minFree` bytes the folder must have free. */
    static String outputProblem(Path folder, long minFree) {
        if (folder == null || !Files.isDirectory(folder))
            return Result.OUTPUT_UNWRITABLE;
        try {
            Path probe = Files.createTempFile(folder, ".recmodule", ".probe");
            Files.delete(probe);
        } catch (IOException e) {
            return noSpace(e) ? Result.OUTPUT_DISK_FULL : Result.OUTPUT_UNWRITABLE;
        }
        return folder.toFile().getUsableSpace() < minFree ? Result.OUTPUT_DISK_FULL : null;
    }

    static boolean noSpace(IOException e) {
        return String.valueOf(e.getMessage()).contains("No space left");
    }

    static void deleteQuietly(Path p) {
        try {
            Files.deleteIfExists(p);
        } catch (IOException e) {
            // left for the user's own clean-up
        }
    }
}
