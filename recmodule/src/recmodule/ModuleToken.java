package recmodule;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.MessageDigest;
import java.security.SecureRandom;
import java.util.HexFormat;
import java.util.List;
import java.util.regex.Pattern;

/**
 * The secret every request must carry as "Authorization: Bearer <secret>", so that only the
 * program that started the module drives it. The program makes a new one for every start and
 * hands it over in the environment variable PODESKA_MODULE_TOKEN: a process's environment is
 * readable by its own user only, its command line by every account. A module started by hand
 * without the variable makes its own and writes it to recmodule.token in its temporary folder,
 * readable and writable by its user alone.
 */
final class ModuleToken {
    static final String VARIABLE = "PODESKA_MODULE_TOKEN";
    static final String FILE = "recmodule.token";
    /** 128 bits written as hexadecimal digits: a shorter secret is too easily guessed. */
    static final int MIN_LENGTH = 32;
    static final int MAX_LENGTH = 1024;
    /** The characters of a bearer token (RFC 6750 b64token). */
    private static final Pattern SHAPE = Pattern.compile("[A-Za-z0-9._~+/-]+=*");
    private static final String SCHEME = "Bearer ";

    private final byte[] secret;
    private final Path file; // written by this module; null when the secret came from the program

    private ModuleToken(String secret, Path file) {
        this.secret = secret.getBytes(StandardCharsets.US_ASCII);
        this.file = file;
    }

    /**
     * The secret for one serving run in `temp`: `given` (the variable's value) when it is set,
     * else a new one written to the token file. Null, after a log line, when `given` is set but
     * cannot be a secret. A token file left by an earlier run is removed either way.
     */
    static ModuleToken forServing(String given, Path temp, ModuleLog log) throws IOException {
        Path file = temp.resolve(FILE);
        Files.deleteIfExists(file);
        if (given != null && !given.isEmpty()) {
            if (!usable(given)) {
                log.line(VARIABLE + " is not a usable secret: it must be " + MIN_LENGTH + " to " + MAX_LENGTH
                         + " characters of letters, digits and -._~+/ (then = signs)");
                return null;
            }
            log.line("Requests must carry the secret given in " + VARIABLE);
            return new ModuleToken(given, null);
        }
        byte[] random = new byte[32];
        new SecureRandom().nextBytes(random);
        String made = HexFormat.of().formatHex(random);
        OwnerOnly.replace(file, out -> out.write((made + "\n").getBytes(StandardCharsets.US_ASCII)));
        log.line("No " + VARIABLE + ": requests must carry the secret written to " + file);
        return new ModuleToken(made, file);
    }

    static boolean usable(String secret) {
        return secret.length() >= MIN_LENGTH && secret.length() <= MAX_LENGTH && SHAPE.matcher(secret).matches();
    }

    /**
     * Whether the request's Authorization fields (all of them) are exactly one "Bearer" with
     * this secret. The comparison takes the same time wherever the first wrong character is.
     */
    boolean accepts(List<String> authorization) {
        if (authorization == null || authorization.size() != 1)
            return false;
        String value = authorization.get(0).trim();
        if (!value.regionMatches(true, 0, SCHEME, 0, SCHEME.length()))
            return false;
        byte[] offered = value.substring(SCHEME.length()).trim().getBytes(StandardCharsets.UTF_8);
        return MessageDigest.isEqual(offered, secret);
    }

    /** Removes the token file this module wrote, as serving ends. */
    void discard() {
        if (file != null)
            Folders.deleteQuietly(file);
    }
}
