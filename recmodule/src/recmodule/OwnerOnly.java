package recmodule;

import java.io.IOException;
import java.io.OutputStream;
import java.nio.file.FileAlreadyExistsException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.nio.file.attribute.FileAttribute;
import java.nio.file.attribute.PosixFilePermission;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.Set;

/**
 * The capture list, the log and the recorded data name and hold the teacher's recordings: they are
 * made readable by their owner alone, whatever the umask. The temporary folder itself is left as
 * it is, since an administrator may point it at a shared folder.
 */
final class OwnerOnly {
    static final FileAttribute<Set<PosixFilePermission>> FILE =
            PosixFilePermissions.asFileAttribute(PosixFilePermissions.fromString("rw-------"));
    static final FileAttribute<Set<PosixFilePermission>> FOLDER =
            PosixFilePermissions.asFileAttribute(PosixFilePermissions.fromString("rwx------"));

    private OwnerOnly() {}

    /** What goes into a file that `replace` writes. */
    interface Content {
        void writeTo(OutputStream out) throws IOException;
    }

    /**
     * Replaces `file` atomically with a private one: `content` goes into a new temporary file
     * beside it, which is then renamed over it. A crash leaves the old file whole.
     */
    static void replace(Path file, Content content) throws IOException {
        Path temp = Files.createTempFile(file.toAbsolutePath().getParent(), "." + file.getFileName(), ".new", FILE);
        try {
            try (OutputStream out = Files.newOutputStream(temp)) {
                content.writeTo(out);
            }
            Files.move(temp, file, StandardCopyOption.ATOMIC_MOVE, StandardCopyOption.REPLACE_EXISTING);
        } finally {
            Files.deleteIfExists(temp);
        }
    }

    /** Creates `file` empty and private when it does not exist yet; an existing one is left alone. */
    static void createFile(Path file) throws IOException {
        try {
            Files.createFile(file, FILE);
        } catch (FileAlreadyExistsException e) {
            // written before: it was made private then
        }
    }

    /** Creates `folder` and any missing parents private; existing ones are left alone. */
    static void createFolders(Path folder) throws IOException {
        Files.createDirectories(folder, FOLDER);
    }
}
