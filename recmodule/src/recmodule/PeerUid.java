package recmodule;

import java.io.IOException;
import java.net.InetSocketAddress;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Locale;

/**
 * The user id of the process at the other end of a loopback connection, found in the kernel's
 * socket tables (/proc/net/tcp and tcp6): the socket whose local port is the peer's port and
 * whose remote port is the module's.
 */
final class PeerUid {
    static final long UNKNOWN = -1;
    private static final String[] TABLES = {"/proc/net/tcp", "/proc/net/tcp6"};

    private PeerUid() {
    }

    static long of(InetSocketAddress peer, int serverPort) {
        String local = String.format(Locale.ROOT, ":%04X", peer.getPort());
        String remote = String.format(Locale.ROOT, ":%04X", serverPort);
        for (String table : TABLES) {
            long uid = find(Path.of(table), local, remote);
            if (uid != UNKNOWN)
                return uid;
        }
        return UNKNOWN;
    }

    /** The uid column of the first row whose local address ends in `local` and remote in `remote`. */
    static long find(Path table, String local, String remote) {
        try {
            for (String line : Files.readAllLines(table, StandardCharsets.US_ASCII)) {
                String[] f = line.trim().split("\\s+");
                if (f.length > 7 && f[1].endsWith(local) && f[2].endsWith(remote))
                    return Long.parseLong(f[7]);
            }
        } catch (IOException | NumberFormatException e) {
            // no such table here (tcp6 on a kernel without IPv6)
        }
        return UNKNOWN;
    }

    /** This process's own user id. */
    static long own() {
        try {
            return ((Number) Files.getAttribute(Path.of("/proc/self"), "unix:uid")).longValue();
        } catch (IOException | UnsupportedOperationException | IllegalArgumentException e) {
            return UNKNOWN;
        }
    }
}
