package recmodule;

import com.sun.net.httpserver.HttpExchange;
import com.sun.net.httpserver.HttpHandler;
import com.sun.net.httpserver.HttpServer;
import java.io.IOException;
import java.io.OutputStream;
import java.net.InetAddress;
import java.net.InetSocketAddress;
import java.nio.file.Path;
import java.util.Locale;
import java.util.Map;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import org.w3c.dom.Document;
import org.w3c.dom.Element;

/**
 * Answers the program's commands: HTTP GET on 127.0.0.1, the command as the path, its
 * arguments as percent-encoded query values, an XML "response" document as the answer.
 */
final class CommandServer implements HttpHandler {
    private final CaptureStore store;
    private final Backend backend;
    private final Knobs knobs;
    private final ModuleLog log;
    private final Runnable onShutdown;
    private final ModuleToken token;
    private final long ownUid = PeerUid.own();
    private HttpServer server;
    private ExecutorService workers;

    CommandServer(CaptureStore store, Backend backend, Knobs knobs, ModuleLog log, ModuleToken token,
                  Runnable onShutdown) {
        this.store = store;
        this.token = token;
        this.backend = backend;
        this.knobs = knobs;
        this.log = log;
        this.onShutdown = onShutdown;
    }

    /** Listens on 127.0.0.1 only; false when the port cannot be had. */
    boolean start(int port) {
        try {
            server = HttpServer.create(new InetSocketAddress(InetAddress.getByAddress(new byte[] {127, 0, 0, 1}), port), 16);
        } catch (IOException e) {
            log.line("Port " + port + " not available: " + e);
            return false;
        }
        workers = Executors.newFixedThreadPool(4, r -> {
            Thread t = new Thread(r, "recmodule-http");
            t.setDaemon(true);
            return t;
        });
        server.setExecutor(workers);
        server.createContext("/", this);
        server.start();
        return true;
    }

    void stop() {
        if (server != null)
            server.stop(0);
        if (workers != null)
            workers.shutdownNow();
    }

    @Override
    public void handle(HttpExchange exchange) throws IOException {
        if (!fromTheProgram(exchange))
            return;
        String command = exchange.getRequestURI().getRawPath().replaceFirst("^/+", "");
        Document answer;
        boolean shutdown = false;
        try {
            long delay = knobs.number("answerDelayMs", 0);
            if (delay > 0)
                Thread.sleep(delay);
            if (!command.isEmpty() && command.equalsIgnoreCase(knobs.get("crashOn", ""))) {
                log.line("Scripted crash on " + command);
                Runtime.getRuntime().halt(Knobs.CRASH_STATUS);
            }
            Map<String, String> args = arguments(exchange.getRequestURI().getRawQuery());
            answer = dispatch(command, args);
            shutdown = command.equals("Shutdown");
            // The program polls every 3 s all day; a line for each poll would bury the rest.
            if (!command.equals("GetCaptures") || !codeOf(answer).equals(Result.OK))
                log.line(command + " " + args + " -> " + codeOf(answer));
        } catch (IllegalArgumentException e) {
            log.line(command + ": unreadable arguments: " + e.getMessage());
            answer = Xml.response(Result.INVALID_PARAMS);
        } catch (Exception e) {
            log.line(command + ": " + e);
            answer = Xml.response(Result.EXCEPTION);
        }
        byte[] body = Xml.bytes(answer);
        exchange.getResponseHeaders().set("Content-Type", "text/xml; charset=UTF-8");
        exchange.sendResponseHeaders(200, body.length);
        try (OutputStream out = exchange.getResponseBody()) {
            out.write(body);
        }
        if (shutdown)
            onShutdown.run();
    }

    /**
     * Whether the request comes from the program that started the module: it carries the
     * module's secret, and the socket at the other end belongs to the module's own user. Any
     * other request gets "403 Forbidden" and a log line, and changes nothing: neither another
     * account on the computer nor a web page or device that makes something on this computer
     * fetch a URL on loopback can drive the module.
     */
    private boolean fromTheProgram(HttpExchange exchange) throws IOException {
        String refusal = null;
        if (!token.accepts(exchange.getRequestHeaders().get("Authorization"))) {
            refusal = "no valid secret";
        } else {
            long peer = PeerUid.of(exchange.getRemoteAddress(), exchange.getLocalAddress());
            if (ownUid == PeerUid.UNKNOWN || peer != ownUid)
                refusal = "user id " + (peer == PeerUid.UNKNOWN ? "unknown" : Long.toString(peer)) + ", not "
                          + ownUid;
        }
        if (refusal == null)
            return true;
        String path = exchange.getRequestURI().getRawPath();
        log.line("Refused " + (path.length() > 100 ? path.substring(0, 100) + "..." : path) + " from "
                 + exchange.getRemoteAddress() + ": " + refusal);
        exchange.sendResponseHeaders(403, -1);
        exchange.close();
        return false;
    }

    private Document dispatch(String command, Map<String, String> args) {
        switch (command) {
            case "GetCaptures": {
                Document doc = Xml.response(Result.OK);
                store.describe(Xml.child(doc.getDocumentElement(), "captures", null));
                return doc;
            }
            case "GetAudioDevices": {
                Document doc = Xml.response(Result.OK);
                Element list = Xml.child(doc.getDocumentElement(), "audio-devices", null);
                for (AudioDevices.Device d : backend.devices()) {
                    Element e = Xml.child(list, "audio-device", null);
                    Xml.child(e, "id", d.id());
                    Xml.child(e, "name", d.name());
                    Xml.child(e, "controllable", d.controllable() ? "true" : "false");
                }
                return doc;
            }
            case "OpenAudioInputControl": {
                Long id = number(args.get("audioDeviceId"));
                if (id == null)
                    return Xml.response(Result.INVALID_PARAMS);
                return Xml.response(backend.openControl(id));
            }
            case "StartCapture":
                return startCapture(args);
            case "PauseCapture":
                return Xml.response(store.pause());
            case "UnPauseCapture":
                return Xml.response(store.unPause());
            case "EncodeCapture": {
                String id = args.get("captureId");
                String path = args.get("outputPath");
                if (id == null || id.isEmpty() || (path != null && !path.isEmpty() && !Path.of(path).isAbsolute()))
                    return Xml.response(Result.INVALID_PARAMS);
                return Xml.response(store.encode(id, path == null || path.isEmpty() ? null : path));
            }
            case "CancelCapture": {
                String id = args.get("captureId");
                return Xml.response(id == null ? Result.INVALID_PARAMS : store.cancel(id));
            }
            case "Shutdown":
                return Xml.response(Result.OK);
            default:
                return Xml.response(Result.INVALID_PARAMS);
        }
    }

    private Document startCapture(Map<String, String> args) {
        String type = args.getOrDefault("captureType", "").toLowerCase(Locale.ROOT);
        String outputPath = args.get("outputPath");
        Long device = number(args.get("audioDeviceId"));
        Long fps = number(args.getOrDefault("encodeFramesPerSec", "15"));
        Long width = number(args.getOrDefault("encodeMaxWidth", "1024"));
        boolean validType = type.equals("audio") || type.equals("video") || type.equals("audiovideo");
        if (!validType || outputPath == null || outputPath.isEmpty() || !Path.of(outputPath).isAbsolute()
                || (!type.equals("video") && device == null) || fps == null || fps <= 0 || width == null || width <= 0)
            return Xml.response(Result.INVALID_PARAMS);
        CaptureStore.Outcome outcome = store.start(type, device, fps, width, outputPath);
        Document doc = Xml.response(outcome.code());
        if (outcome.captureId() != null)
            Xml.child(doc.getDocumentElement(), "captureId", outcome.captureId());
        return doc;
    }

    /** The query's arguments (see QueryArguments); an unreadable query is refused. */
    static Map<String, String> arguments(String rawQuery) {
        QueryArguments query = QueryArguments.parse(rawQuery);
        if (query.problem() != null)
            throw new IllegalArgumentException(query.problem());
        return query.values();
    }

    private static Long number(String text) {
        if (text == null)
            return null;
        try {
            return Long.parseLong(text.trim());
        } catch (NumberFormatException e) {
            return null;
        }
    }

    private static String codeOf(Document answer) {
        return answer.getDocumentElement().getFirstChild().getTextContent();
    }
}
