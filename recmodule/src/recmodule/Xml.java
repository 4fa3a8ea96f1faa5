package recmodule;

import java.io.IOException;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import javax.xml.parsers.DocumentBuilder;
import javax.xml.parsers.DocumentBuilderFactory;
import javax.xml.parsers.ParserConfigurationException;
import org.w3c.dom.Document;
import org.w3c.dom.Element;
import org.w3c.dom.NamedNodeMap;
import org.w3c.dom.Node;

/**
 * Building, writing and reading the module's XML documents with the JDK's own XML facility.
 *
 * Any text survives a write and a read, even text that XML 1.0 cannot carry (control characters,
 * lone surrogates): such a value is written in the escaped form of TextEscape, and the element
 * names it in its attribute "escaped", a list of names separated by blanks: "#text" for the
 * element's own text, else the attribute's name: {@code <outputPath escaped="#text">} holds a path
 * with, say, a BEL character written as a backslash and "u0007". Values that need no escaping are
 * written as they are, so readers that know nothing of this read them unchanged.
 */
final class Xml {
    static final String ESCAPED = "escaped";
    static final String OWN_TEXT = "#text";

    // Made once: a document builder sets up a whole parser, which costs more than the answer it
    // serves. A builder is not thread-safe, so it is used under its own lock.
    private static final DocumentBuilder BUILDER = newBuilder();

    private Xml() {
    }

    private static DocumentBuilder newBuilder() {
        try {
            return DocumentBuilderFactory.newInstance().newDocumentBuilder();
        } catch (ParserConfigurationException e) {
            throw new IllegalStateException(e);
        }
    }

    static Document newDocument() {
        synchronized (BUILDER) {
            return BUILDER.newDocument();
        }
    }

    /** A new "response" document holding result/code. */
    static Document response(String code) {
        Document doc = newDocument();
        Element root = doc.createElement("response");
        doc.appendChild(root);
        Element result = child(root, "result", null);
        child(result, "code", code);
        return doc;
    }

    static Element child(Element parent, String name, Object text) {
        Element e = parent.getOwnerDocument().createElement(name);
        if (text != null)
            setText(e, text.toString());
        parent.appendChild(e);
        return e;
    }

    static void setText(Element e, String text) {
        e.setTextContent(escapedIfNeeded(e, OWN_TEXT, text));
    }

    /** The element's own text as it was given to setText. */
    static String text(Element e) {
        return unescapedIfMarked(e, OWN_TEXT, e.getTextContent());
    }

    static void setAttribute(Element e, String name, String value) {
        e.setAttribute(name, escapedIfNeeded(e, name, value));
    }

    /** The attribute's value as it was given to setAttribute; "" when the element has none. */
    static String attribute(Element e, String name) {
        return unescapedIfMarked(e, name, e.getAttribute(name));
    }

    private static String escapedIfNeeded(Element e, String name, String value) {
        boolean needed = TextEscape.needed(value);
        List<String> marked = new ArrayList<>(escapedNames(e.getAttribute(ESCAPED)));
        if (needed != marked.contains(name)) {
            if (needed)
                marked.add(name);
            else
                marked.remove(name);
            if (marked.isEmpty())
                e.removeAttribute(ESCAPED);
            else
                e.setAttribute(ESCAPED, String.join(" ", marked));
        }
        return needed ? TextEscape.escape(value) : value;
    }

    private static String unescapedIfMarked(Element e, String name, String value) {
        return escapedNames(e.getAttribute(ESCAPED)).contains(name) ? TextEscape.unescape(value) : value;
    }

    private static List<String> escapedNames(String list) {
        return list.isBlank() ? List.of() : Arrays.asList(list.trim().split("\\s+"));
    }

    static byte[] bytes(Document doc) {
        StringBuilder text = new StringBuilder("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
        writeNode(doc.getDocumentElement(), text);
        return text.toString().getBytes(StandardCharsets.UTF_8);
    }

    /**
     * Writes the document as UTF-8 XML. Written here rather than through the JDK's transformer:
     * the documents are plain elements and text, and the transformer costs more per answer than
     * everything else the module does for a poll.
     */
    static void write(Document doc, OutputStream out) throws IOException {
        out.write(bytes(doc));
    }

    private static void writeNode(Node node, StringBuilder text) {
        switch (node.getNodeType()) {
            case Node.ELEMENT_NODE -> {
                text.append('<').append(node.getNodeName());
                NamedNodeMap attributes = node.getAttributes();
                for (int i = 0; i < attributes.getLength(); ++i) {
                    Node a = attributes.item(i);
                    text.append(' ').append(a.getNodeName()).append("=\"");
                    escape(a.getNodeValue(), text, true);
                    text.append('"');
                }
                if (!node.hasChildNodes()) {
                    text.append("/>");
                    return;
                }
                text.append('>');
                for (Node child = node.getFirstChild(); child != null; child = child.getNextSibling())
                    writeNode(child, text);
                text.append("</").append(node.getNodeName()).append('>');
            }
            case Node.TEXT_NODE, Node.CDATA_SECTION_NODE -> escape(node.getNodeValue(), text, false);
            default -> {
            }
        }
    }

    /**
     * Writes the value as XML text. Tab, line feed and carriage return go as character references,
     * which a reader neither normalizes to blanks in an attribute nor to a line feed. A character
     * that XML 1.0 cannot carry at all never reaches here through setText and setAttribute; one
     * set on the document directly is written as U+FFFD, so the document always stays readable.
     */
    private static void escape(String value, StringBuilder text, boolean attribute) {
        for (int i = 0; i < value.length(); ++i) {
            char c = value.charAt(i);
            switch (c) {
                case '<' -> text.append("&lt;");
                case '>' -> text.append("&gt;");
                case '&' -> text.append("&amp;");
                case '"' -> text.append(attribute ? "&quot;" : "\"");
                case '\t' -> text.append(attribute ? "&#9;" : "\t");
                case '\n' -> text.append(attribute ? "&#10;" : "\n");
                case '\r' -> text.append("&#13;");
                default -> text.append(c < 0x20 || !carried(value, i) ? '\uFFFD' : c);
            }
        }
    }

    /** Whether XML 1.0 can carry the character at i (a control character below U+0020 aside). */
    private static boolean carried(String value, int i) {
        char c = value.charAt(i);
        return !(c == '\uFFFE' || c == '\uFFFF' || (Character.isSurrogate(c) && TextEscape.special(value, i)));
    }

    /** Writes the document beside `file` and renames it into place, so a crash leaves the old or the new. */
    static void writeAtomically(Document doc, Path file) throws IOException {
        OwnerOnly.replace(file, out -> write(doc, out));
    }

    static Document read(Path file) throws IOException {
        try {
            DocumentBuilderFactory f = DocumentBuilderFactory.newInstance();
            f.setExpandEntityReferences(false);
            f.setFeature("http://apache.org/xml/features/disallow-doctype-decl", true);
            return f.newDocumentBuilder().parse(file.toFile());
        } catch (ParserConfigurationException | org.xml.sax.SAXException e) {
            throw new IOException("unreadable " + file + ": " + e.getMessage(), e);
        }
    }
}
