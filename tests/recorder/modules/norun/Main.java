/** A module whose run has the wrong signature. */
public final class Main {
    public static int run(String[] args) {
        return 0;
    }
}
