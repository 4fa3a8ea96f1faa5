package recmodule;

import java.net.InetAddress;
import java.net.UnknownHostException;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Locale;
import java.util.Random;

/**
 * Properties of the reader of the kernel's socket tables (/proc/net/tcp and tcp6), checked on
 * random tables from a seeded generator: addresses of every form read back as written, a
 * lookup finds only the row whose four ends all match, and no line, however damaged, makes the
 * reader throw. Arguments: [seed] [rounds]. Exits non-zero, naming the seed, on the first
 * failure.
 */
public final class PeerTableProperties {
    private static final ByteOrder[] ORDERS = {ByteOrder.LITTLE_ENDIAN, ByteOrder.BIG_ENDIAN};

    private final Random random;
    private int row;

    private PeerTableProperties(long seed) {
        random = new Random(seed);
    }

    public static void main(String[] args) throws Exception {
        long seed = args.length > 0 ? Long.parseLong(args[0]) : 20261213L;
        int rounds = args.length > 1 ? Integer.parseInt(args[1]) : 2000;
        PeerTableProperties p = new PeerTableProperties(seed);
        try {
            for (int i = 0; i < rounds; i++) {
                p.addressesReadBackAsWritten();
                p.onlyTheRowMatchingAllFourEndsCounts();
                p.damagedLinesNeverThrow();
            }
        } catch (RuntimeException | AssertionError e) {
            System.err.println("Failed with seed " + seed + ": " + e);
            e.printStackTrace();
            System.exit(1);
        }
        System.out.println("Socket table reader: " + rounds + " rounds passed, seed " + seed);
    }

    /** One end of a connection: the address as 16 bytes, and whether it is written in the IPv4 table. */
    private record End(byte[] address, boolean ipv4Table, int port) {
    }

    private void addressesReadBackAsWritten() throws UnknownHostException {
        ByteOrder order = ORDERS[random.nextInt(2)];
        End local = randomEnd();
        End remote = randomEnd(local.ipv4Table());
        long uid = random.nextBoolean() ? random.nextInt(70000) : random.nextLong() & 0xFFFFFFFFL;
        String line = line(local, remote, uid, order);
        PeerUid.Row parsed = PeerUid.parse(line, order);
        check(parsed != null, "a well-formed row is read: " + line);
        check(Arrays.equals(parsed.localAddress(), local.address()), "local address of " + line);
        check(Arrays.equals(parsed.remoteAddress(), remote.address()), "remote address of " + line);
        check(parsed.localPort() == local.port() && parsed.remotePort() == remote.port(), "ports of " + line);
        check(parsed.uid() == uid, "uid of " + line);
        // Java sees a mapped address as an IPv4 one; both compare equal to the table's form.
        InetAddress java = InetAddress.getByAddress(local.address());
        check(Arrays.equals(PeerUid.asIpv6(java), local.address()), "Java's form of " + java);
        // Lower-case digits, as another kernel might print them, read the same.
        PeerUid.Row lower = PeerUid.parse(line.toLowerCase(Locale.ROOT), order);
        check(lower != null && Arrays.equals(lower.localAddress(), local.address()) && lower.uid() == uid,
              "lower case " + line);
    }

    private void onlyTheRowMatchingAllFourEndsCounts() {
        ByteOrder order = ORDERS[random.nextInt(2)];
        End from = randomEnd();
        End to = randomEnd(from.ipv4Table());
        long uid = 1000 + random.nextInt(1000);
        List<String> table = new ArrayList<>();
        table.add("  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode");
        // Rows that share all but one end with the connection, each owned by another account.
        int decoys = 1 + random.nextInt(6);
        for (int i = 0; i < decoys; i++) {
            End a = from;
            End b = to;
            switch (random.nextInt(4)) {
                case 0 -> a = new End(otherAddress(a), a.ipv4Table(), a.port());
                case 1 -> a = new End(a.address(), a.ipv4Table(), (a.port() + 1 + random.nextInt(65535)) & 0xFFFF);
                case 2 -> b = new End(otherAddress(b), b.ipv4Table(), b.port());
                default -> b = new End(b.address(), b.ipv4Table(), (b.port() + 1 + random.nextInt(65535)) & 0xFFFF);
            }
            table.add(line(a, b, 65534, order));
        }
        check(PeerUid.find(table, order, from.address(), from.port(), to.address(), to.port()) == PeerUid.UNKNOWN,
              "a row differing in one end is taken for the connection: " + table);
        table.add(random.nextInt(table.size()) + 1, line(from, to, uid, order));
        check(PeerUid.find(table, order, from.address(), from.port(), to.address(), to.port()) == uid,
              "the connection's own row is found: " + table);
    }

    private void damagedLinesNeverThrow() {
        ByteOrder order = ORDERS[random.nextInt(2)];
        End a = randomEnd();
        String good = line(a, randomEnd(a.ipv4Table()), random.nextInt(70000), order);
        StringBuilder bad = new StringBuilder(good);
        int edits = 1 + random.nextInt(4);
        for (int i = 0; i < edits && bad.length() > 0; i++) {
            int at = random.nextInt(bad.length());
            switch (random.nextInt(6)) {
                case 0 -> bad.deleteCharAt(at);
                case 1 -> bad.insert(at, randomChar());
                case 2 -> bad.setCharAt(at, randomChar());
                case 3 -> bad.setLength(at);
                case 4 -> bad.insert(at, "9".repeat(1 + random.nextInt(30)));
                default -> bad.insert(at, random.nextBoolean() ? ":" : " ");
            }
        }
        String text = bad.toString();
        PeerUid.Row row = PeerUid.parse(text, order);
        if (row != null) {
            check(row.localAddress().length == 16 && row.remoteAddress().length == 16, "address size of " + text);
            check(row.localPort() >= 0 && row.localPort() <= 0xFFFF && row.remotePort() >= 0
                          && row.remotePort() <= 0xFFFF, "ports of " + text);
            check(row.uid() >= 0 && row.uid() <= 0xFFFFFFFFL, "uid of " + text);
        }
        PeerUid.find(List.of(text, good), order, a.address(), a.port(), a.address(), a.port());
    }

    private End randomEnd() {
        return randomEnd(random.nextBoolean());
    }

    /** An end for the given table: IPv4 there; in the IPv6 table a mapped IPv4 address, ::1 or any IPv6 one. */
    private End randomEnd(boolean ipv4Table) {
        byte[] address = new byte[16];
        int kind = ipv4Table ? 0 : 1 + random.nextInt(3);
        if (kind <= 1) {
            address[10] = (byte) 0xFF;
            address[11] = (byte) 0xFF;
            byte[] ipv4 = new byte[4];
            random.nextBytes(ipv4);
            if (random.nextInt(4) != 0)
                ipv4[0] = 127; // mostly loopback, as the module sees
            System.arraycopy(ipv4, 0, address, 12, 4);
        } else if (kind == 2) {
            address[15] = 1;
        } else {
            random.nextBytes(address);
            address[0] = (byte) (address[0] | 0x20); // never mapped or ::1
        }
        return new End(address, ipv4Table, random.nextInt(65536));
    }

    private byte[] otherAddress(End end) {
        byte[] changed = end.address().clone();
        int at = end.ipv4Table() || changed[10] == (byte) 0xFF ? 12 + random.nextInt(4) : random.nextInt(16);
        changed[at] ^= (byte) (1 + random.nextInt(255));
        return changed;
    }

    private char randomChar() {
        String usual = "0123456789ABCDEFabcdefXZ:- \t";
        return random.nextInt(8) == 0 ? (char) random.nextInt(0x3000) : usual.charAt(random.nextInt(usual.length()));
    }

    /** A row as the kernel prints it (upper-case hexadecimal words in the computer's byte order). */
    private String line(End local, End remote, long uid, ByteOrder order) {
        return String.format(Locale.ROOT,
                             "%4d: %s:%04X %s:%04X 01 00000000:00000000 00:00000000 00000000 %5d        0 %d 1 "
                                     + "0000000000000000 20 4 30 10 -1",
                             row++ % 10000, written(local, order), local.port(), written(remote, order), remote.port(),
                             uid, 10000 + random.nextInt(90000));
    }

    private static String written(End end, ByteOrder order) {
        byte[] a = end.address();
        int from = end.ipv4Table() ? 12 : 0;
        StringBuilder s = new StringBuilder();
        for (int word = from; word < 16; word += 4) {
            int value = ByteBuffer.wrap(a, word, 4).order(order).getInt();
            s.append(String.format(Locale.ROOT, "%08X", value));
        }
        return s.toString();
    }

    private static void check(boolean holds, String what) {
        if (!holds)
            throw new AssertionError(what);
    }
}
