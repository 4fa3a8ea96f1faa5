package recmodule;

import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.zip.CRC32;

/**
 * The sound sources of the session's PulseAudio or PipeWire server, read from "pactl list
 * sources". A source's id is derived from its name (not its index), so it stays the same across
 * restarts of the module and the sound server.
 */
final class PulseSources {
    record Source(long id, String name, String description) {
    }

    private static final long LIST_TIMEOUT_MS = 3000;

    private PulseSources() {
    }

    /** The sources, or an empty list when no sound server answers. */
    static List<Source> list() {
        String text = Child.output(List.of("pactl", "list", "sources"), LIST_TIMEOUT_MS);
        return text == null ? List.of() : parse(text);
    }

    static List<Source> parse(String text) {
        List<Source> sources = new ArrayList<>();
        String name = null;
        String description = null;
        boolean monitor = false;
        for (String raw : (text + "\nSource #end").split("\n")) {
            String line = raw.strip();
            if (raw.startsWith("Source #")) {
                if (name != null) {
                    String shown = description == null || description.isEmpty() ? name : description;
                    if (monitor && !shown.startsWith("Monitor of"))
                        shown = "Monitor of " + shown;
                    sources.add(new Source(idOf(name), name, shown));
                }
                name = null;
                description = null;
                monitor = false;
            } else if (line.startsWith("Name: ") && name == null) {
                name = line.substring(6).strip();
            } else if (line.startsWith("Description: ") && description == null) {
                description = line.substring(13).strip();
            } else if (line.startsWith("Monitor of Sink: ")) {
                monitor = !line.substring(17).strip().equals("n/a");
            }
        }
        return sources;
    }

    /** A stable id from the source's name: 31 bits of its CRC-32, never 0. */
    static long idOf(String name) {
        CRC32 crc = new CRC32();
        crc.update(name.getBytes(StandardCharsets.UTF_8));
        long id = crc.getValue() & 0x7fffffffL;
        return id == 0 ? 1 : id;
    }

    static Source find(long id) {
        for (Source s : list())
            if (s.id() == id)
                return s;
        return null;
    }

    /** Whether the desktop's sound settings (pavucontrol) can be opened here. */
    static boolean controlInstalled() {
        return onPath("pavucontrol");
    }

    static boolean onPath(String program) {
        String path = System.getenv("PATH");
        if (path == null)
            return false;
        for (String dir : path.split(":"))
            if (!dir.isEmpty() && Files.isExecutable(Path.of(dir, program)))
                return true;
        return false;
    }
}
