package recmodule;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;
import java.time.LocalDateTime;
import java.time.format.DateTimeFormatter;

/** The module's own log, recmodule.log in its temporary folder. Thread-safe. */
final class ModuleLog {
    static final String FILE = "recmodule.log";
    private static final DateTimeFormatter TIME = DateTimeFormatter.ofPattern("yyyy-MM-dd HH:mm:ss.SSS");

    private final Path file;
    private boolean made; // the file was made private once; lines are only appended after that

    ModuleLog(Path tempFolder) {
        this.file = tempFolder.resolve(FILE);
    }

    /** Writes one line; control characters in the text (a line break among them) are escaped. */
    synchronized void line(String text) {
        String shown = TextEscape.needed(text) ? TextEscape.escape(text) : text;
        String line = TIME.format(LocalDateTime.now()) + " " + shown + "\n";
        try {
            if (!made) {
                OwnerOnly.createFile(file);
                made = true;
            }
            Files.writeString(file, line, StandardCharsets.UTF_8, StandardOpenOption.CREATE, StandardOpenOption.APPEND);
        } catch (IOException e) {
            // logging must never stop the module
        }
    }
}
