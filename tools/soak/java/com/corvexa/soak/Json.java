package com.corvexa.soak;

import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * The little JSON the soak needs: simulated fabric descriptions and the
 * fault table are read into Map / List / String / Double / Boolean / null,
 * overlays are merged into them, and the result is written back.
 */
final class Json {
    private final String text;
    private int at;

    private Json(String text) {
        this.text = text;
    }

    static Object parse(String text) {
        Json p = new Json(text);
        Object v = p.value();
        p.blanks();
        if (p.at != text.length()) {
            throw p.error("trailing text");
        }
        return v;
    }

    private IllegalArgumentException error(String what) {
        return new IllegalArgumentException("JSON: " + what + " at offset " + at);
    }

    private void blanks() {
        while (at < text.length() && Character.isWhitespace(text.charAt(at))) {
            at++;
        }
    }

    private boolean take(char c) {
        blanks();
        if (at < text.length() && text.charAt(at) == c) {
            at++;
            return true;
        }
        return false;
    }

    private void expect(char c) {
        if (!take(c)) {
            throw error("'" + c + "' expected");
        }
    }

    private Object value() {
        blanks();
        if (at >= text.length()) {
            throw error("value expected");
        }
        char c = text.charAt(at);
        if (c == '{') {
            at++;
            Map<String, Object> m = new LinkedHashMap<>();
            if (take('}')) {
                return m;
            }
            do {
                blanks();
                String key = string();
                expect(':');
                m.put(key, value());
            } while (take(','));
            expect('}');
            return m;
        }
        if (c == '[') {
            at++;
            List<Object> l = new ArrayList<>();
            if (take(']')) {
                return l;
            }
            do {
                l.add(value());
            } while (take(','));
            expect(']');
            return l;
        }
        if (c == '"') {
            return string();
        }
        for (String word : new String[] {"true", "false", "null"}) {
            if (text.startsWith(word, at)) {
                at += word.length();
                return word.equals("null") ? null : Boolean.valueOf(word.equals("true"));
            }
        }
        int start = at;
        while (at < text.length() && "+-0123456789.eE".indexOf(text.charAt(at)) >= 0) {
            at++;
        }
        if (start == at) {
            throw error("value expected");
        }
        return Double.valueOf(text.substring(start, at));
    }

    private String string() {
        if (at >= text.length() || text.charAt(at) != '"') {
            throw error("string expected");
        }
        at++;
        StringBuilder b = new StringBuilder();
        while (at < text.length()) {
            char c = text.charAt(at++);
            if (c == '"') {
                return b.toString();
            }
            if (c != '\\') {
                b.append(c);
                continue;
            }
            if (at >= text.length()) {
                break;
            }
            char e = text.charAt(at++);
            switch (e) {
                case 'n': b.append('\n'); break;
                case 't': b.append('\t'); break;
                case 'r': b.append('\r'); break;
                case 'b': b.append('\b'); break;
                case 'f': b.append('\f'); break;
                case 'u':
                    if (at + 4 > text.length()) {
                        throw error("short \\u escape");
                    }
                    b.append((char) Integer.parseInt(text.substring(at, at + 4), 16));
                    at += 4;
                    break;
                default: b.append(e);
            }
        }
        throw error("unterminated string");
    }

    /**
     * A deep copy of base with overlay merged in: objects key by key, lists
     * element by element (extra overlay elements appended), anything else
     * replaced by the overlay's value.
     */
    @SuppressWarnings("unchecked")
    static Object merge(Object base, Object overlay) {
        if (base instanceof Map && overlay instanceof Map) {
            Map<String, Object> out = new LinkedHashMap<>();
            for (Map.Entry<String, Object> e : ((Map<String, Object>) base).entrySet()) {
                out.put(e.getKey(), merge(e.getValue(), null));
            }
            for (Map.Entry<String, Object> e : ((Map<String, Object>) overlay).entrySet()) {
                out.put(e.getKey(), out.containsKey(e.getKey()) ? merge(out.get(e.getKey()), e.getValue())
                                                                : merge(e.getValue(), null));
            }
            return out;
        }
        if (base instanceof List && overlay instanceof List) {
            List<Object> b = (List<Object>) base;
            List<Object> o = (List<Object>) overlay;
            List<Object> out = new ArrayList<>();
            for (int i = 0; i < Math.max(b.size(), o.size()); i++) {
                out.add(i >= o.size() ? merge(b.get(i), null) : i >= b.size() ? merge(o.get(i), null)
                                                                                : merge(b.get(i), o.get(i)));
            }
            return out;
        }
        Object v = overlay != null ? overlay : base;
        if (v instanceof Map) {
            return merge(v, new LinkedHashMap<String, Object>());
        }
        if (v instanceof List) {
            return merge(v, new ArrayList<Object>());
        }
        return v;
    }

    static String write(Object v) {
        StringBuilder b = new StringBuilder();
        write(b, v);
        return b.toString();
    }

    @SuppressWarnings("unchecked")
    private static void write(StringBuilder b, Object v) {
        if (v instanceof Map) {
            b.append('{');
            String sep = "";
            for (Map.Entry<String, Object> e : ((Map<String, Object>) v).entrySet()) {
                b.append(sep);
                writeString(b, e.getKey());
                b.append(':');
                write(b, e.getValue());
                sep = ",";
            }
            b.append('}');
        } else if (v instanceof List) {
            b.append('[');
            String sep = "";
            for (Object e : (List<Object>) v) {
                b.append(sep);
                write(b, e);
                sep = ",";
            }
            b.append(']');
        } else if (v instanceof String) {
            writeString(b, (String) v);
        } else if (v instanceof Double) {
            double d = (Double) v;
            b.append(d == Math.rint(d) && Math.abs(d) < 1e15 ? Long.toString((long) d) : Double.toString(d));
        } else {
            b.append(v);
        }
    }

    private static void writeString(StringBuilder b, String s) {
        b.append('"');
        for (int i = 0; i < s.length(); i++) {
            char c = s.charAt(i);
            if (c == '"' || c == '\\') {
                b.append('\\').append(c);
            } else if (c < 0x20) {
                b.append(String.format("\\u%04x", (int) c));
            } else {
                b.append(c);
            }
        }
        b.append('"');
    }
}
