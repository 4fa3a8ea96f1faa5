package recmodule;

import java.io.IOException;
import java.net.Inet4Address;
import java.net.InetAddress;
import java.net.InetSocketAddress;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.List;

/**
 * The user id of the process at the other end of a loopback connection, found in the kernel's
 * socket tables (/proc/net/tcp and tcp6): the row of the peer's own socket, whose local address
 * and port are the peer's and whose remote address and port are the module's. All four must
 * match. Another account can bind 127.0.0.2 (or any 127.x address) to the port the program's
 * connection uses, so a row that shares only the ports may well be someone else's.
 */
final class PeerUid {
    static final long UNKNOWN = -1;
    private static final String[] TABLES = {"/proc/net/tcp", "/proc/net/tcp6"};
    private static final long MAX_UID = 0xFFFFFFFFL;

    private PeerUid() {
    }

    /** One row of a table: both ends with their addresses as 16 bytes (IPv4 ones mapped into IPv6). */
    record Row(byte[] localAddress, int localPort, byte[] remoteAddress, int remotePort, long uid) {
        boolean connects(byte[] from, int fromPort, byte[] to, int toPort) {
            return localPort == fromPort && remotePort == toPort && Arrays.equals(localAddress, from)
                    && Arrays.equals(remoteAddress, to);
        }
    }

    /** The uid owning the socket of `peer` connected to `server`, or UNKNOWN. */
    static long of(InetSocketAddress peer, InetSocketAddress server) {
        byte[] from = asIpv6(peer.getAddress());
        byte[] to = asIpv6(server.getAddress());
        if (from == null || to == null)
            return UNKNOWN;
        for (String table : TABLES) {
            long uid = find(Path.of(table), from, peer.getPort(), to, server.getPort());
            if (uid != UNKNOWN)
                return uid;
        }
        return UNKNOWN;
    }

    static long find(Path table, byte[] from, int fromPort, byte[] to, int toPort) {
        try {
            // Latin-1 reads any byte, so even a damaged table cannot make the reading fail.
            return find(Files.readAllLines(table, StandardCharsets.ISO_8859_1), ByteOrder.nativeOrder(), from,
                        fromPort, to, toPort);
        } catch (IOException e) {
            return UNKNOWN; // no such table here (tcp6 on a kernel without IPv6)
        }
    }

    /** The uid of the first row connecting from:fromPort to to:toPort; lines that are no rows are skipped. */
    static long find(List<String> lines, ByteOrder order, byte[] from, int fromPort, byte[] to, int toPort) {
        for (String line : lines) {
            Row row = parse(line, order);
            if (row != null && row.connects(from, fromPort, to, toPort))
                return row.uid();
        }
        return UNKNOWN;
    }

    /**
     * One line of a table ("sl local_address rem_address st ... uid ..."), or null for the
     * heading or anything malformed. Addresses are hexadecimal 32-bit words as the kernel prints
     * them, each in `order` (the computer's own): 8 digits for IPv4, 32 for IPv6.
     */
    static Row parse(String line, ByteOrder order) {
        if (line == null)
            return null;
        String[] f = line.trim().split("[ \t]+");
        if (f.length < 8 || !f[0].endsWith(":"))
            return null;
        int localColon = f[1].indexOf(':');
        int remoteColon = f[2].indexOf(':');
        if (localColon < 0 || remoteColon < 0)
            return null;
        byte[] local = address(f[1].substring(0, localColon), order);
        byte[] remote = address(f[2].substring(0, remoteColon), order);
        long localPort = hex(f[1].substring(localColon + 1), 4);
        long remotePort = hex(f[2].substring(remoteColon + 1), 4);
        long uid = decimal(f[7]);
        if (local == null || remote == null || localPort < 0 || remotePort < 0 || uid < 0)
            return null;
        return new Row(local, (int) localPort, remote, (int) remotePort, uid);
    }

    /** An address as the kernel prints it, as 16 bytes; null when it is neither form. */
    static byte[] address(String text, ByteOrder order) {
        if (text.length() != 8 && text.length() != 32)
            return null;
        ByteBuffer bytes = ByteBuffer.allocate(text.length() / 2).order(order);
        for (int i = 0; i < text.length(); i += 8) {
            long word = hex(text.substring(i, i + 8), 8);
            if (word < 0)
                return null;
            bytes.putInt((int) word);
        }
        return bytes.capacity() == 4 ? mapped(bytes.array()) : bytes.array();
    }

    /** A Java address as 16 bytes (IPv4 mapped into IPv6), so both tables compare alike. */
    static byte[] asIpv6(InetAddress address) {
        if (address == null)
            return null;
        byte[] raw = address.getAddress();
        if (address instanceof Inet4Address)
            return mapped(raw);
        return raw.length == 16 ? raw : null;
    }

    private static byte[] mapped(byte[] ipv4) {
        byte[] v6 = new byte[16];
        v6[10] = (byte) 0xFF;
        v6[11] = (byte) 0xFF;
        System.arraycopy(ipv4, 0, v6, 12, 4);
        return v6;
    }

    /** Exactly `digits` hexadecimal digits as a number; -1 otherwise. */
    private static long hex(String text, int digits) {
        if (text.length() != digits)
            return -1;
        long value = 0;
        for (int i = 0; i < digits; i++) {
            char c = text.charAt(i);
            int d = c >= '0' && c <= '9' ? c - '0'
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : -1;
            if (d < 0)
                return -1;
            value = value * 16 + d;
        }
        return value;
    }

    /** A uid: decimal digits only, at most 2^32 - 1; -1 otherwise. */
    private static long decimal(String text) {
        if (text.isEmpty() || text.length() > 10)
            return -1;
        long value = 0;
        for (int i = 0; i < text.length(); i++) {
            char c = text.charAt(i);
            if (c < '0' || c > '9')
                return -1;
            value = value * 10 + (c - '0');
        }
        return value <= MAX_UID ? value : -1;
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
