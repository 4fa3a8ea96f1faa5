/** An archive without a Main class. */
public final class Other {
    public static int run(String line) {
        return 0;
    }
}
