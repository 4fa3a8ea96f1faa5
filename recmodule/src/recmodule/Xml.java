package recmodule;

import java.io.IOException;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import javax.xml.parsers.DocumentBuilder;
import javax.xml.parsers.DocumentBuilderFactory;
import javax.xml.parsers.ParserConfigurationException;
import org.w3c.dom.Document;
import org.w3c.dom.Element;
import org.w3c.dom.NamedNodeMap;
import org.w3c.dom.Node;

/** Building, writing and reading the module's XML documents with the JDK's own XML facility. */
final class Xml {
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
            e.setTextContent(text.toString());
        parent.appendChild(e);
        return e;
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

    private static void escape(String value, StringBuilder text, boolean attribute) {
        for (int i = 0; i < value.length(); ++i) {
            char c = value.charAt(i);
            switch (c) {
                case '<' -> text.append("&lt;");
                case '>' -> text.append("&gt;");
                case '&' -> text.append("&amp;");
                case '"' -> text.append(attribute ? "&quot;" : "\"");
                case '\r' -> text.append("&#13;");
                default -> text.append(c);
            }
        }
    }

    /** Writes the document beside `file` and renames it into place, so a crash leaves the old or the new. */
    static void writeAtomically(Document doc, Path file) throws IOException {
        Path temp = file.resolveSibling(file.getFileName() + ".new");
        try (OutputStream out = Files.newOutputStream(temp)) {
            write(doc, out);
        }
        Files.move(temp, file, StandardCopyOption.REPLACE_EXISTING, StandardCopyOption.ATOMIC_MOVE);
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
