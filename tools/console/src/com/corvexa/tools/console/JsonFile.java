package com.corvexa.tools.console;

import com.google.gson.stream.JsonReader;
import com.google.gson.stream.JsonToken;
import java.io.IOException;
import java.io.StringReader;
import java.math.BigDecimal;
import java.nio.ByteBuffer;
import java.nio.charset.CharacterCodingException;
import java.nio.charset.CharsetDecoder;
import java.nio.charset.CodingErrorAction;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * Reads the JSON files the console takes (zone sets, saved inventories)
 * strictly, through gson's streaming reader: UTF-8 only, no duplicate keys,
 * no nesting deeper than a small limit, numbers only in JSON's own form and
 * within a double's range. Every refusal names its place.
 */
final class JsonFile {
    /** Why a file is refused, with its place. */
    static final class Bad extends Exception {
        private static final long serialVersionUID = 1L;

        Bad(String message) {
            super(message);
        }
    }

    private final JsonReader in;
    private final int maxDepth;

    private JsonFile(JsonReader in, int maxDepth) {
        this.in = in;
        this.maxDepth = maxDepth;
    }

    /** Maps (in file order), lists, Strings, Longs, Doubles, Booleans and null. */
    static Object parse(byte[] bytes, int maxDepth) throws Bad {
        String text = utf8(bytes);
        JsonReader in = new JsonReader(new StringReader(text));
        in.setLenient(false);
        JsonFile f = new JsonFile(in, maxDepth);
        try {
            Object v = f.value(1);
            if (in.peek() != JsonToken.END_DOCUMENT) {
                throw f.bad("more text after the value");
            }
            return v;
        } catch (IOException | IllegalStateException | NumberFormatException e) {
            // gson's MalformedJsonException and EOFException name the line, column and path.
            throw new Bad("bad JSON: " + e.getMessage());
        }
    }

    /** The text of a file that must be UTF-8; a bad byte is refused with its offset. */
    static String utf8(byte[] bytes) throws Bad {
        CharsetDecoder d = StandardCharsets.UTF_8.newDecoder().onMalformedInput(CodingErrorAction.REPORT)
            .onUnmappableCharacter(CodingErrorAction.REPORT);
        ByteBuffer b = ByteBuffer.wrap(bytes);
        try {
            return d.decode(b).toString();
        } catch (CharacterCodingException e) {
            throw new Bad("not UTF-8: a bad byte sequence at byte offset " + b.position());
        }
    }

    private Bad bad(String what) {
        return new Bad("bad JSON at " + in.getPath() + ": " + what);
    }

    private Object value(int depth) throws IOException, Bad {
        JsonToken t = in.peek();
        switch (t) {
            case BEGIN_OBJECT: {
                deeper(depth);
                Map<String, Object> m = new LinkedHashMap<>();
                in.beginObject();
                while (in.hasNext()) {
                    String key = in.nextName();
                    if (m.containsKey(key)) {
                        throw bad("the key " + JsonOut.quote(key) + " is given twice");
                    }
                    m.put(key, value(depth + 1));
                }
                in.endObject();
                return m;
            }
            case BEGIN_ARRAY: {
                deeper(depth);
                List<Object> l = new ArrayList<>();
                in.beginArray();
                while (in.hasNext()) {
                    l.add(value(depth + 1));
                }
                in.endArray();
                return l;
            }
            case STRING:
                return in.nextString();
            case NUMBER: {
                String at = in.getPath();
                return number(in.nextString(), at);
            }
            case BOOLEAN:
                return in.nextBoolean();
            case NULL:
                in.nextNull();
                return null;
            default:
                throw bad("a value expected, found " + t);
        }
    }

    private void deeper(int depth) throws Bad {
        if (depth > maxDepth) {
            throw bad("nested deeper than " + maxDepth + " levels");
        }
    }

    /** A whole number that fits a long as a Long, any other as a finite Double. */
    private Object number(String text, String at) throws Bad {
        // The reader has taken only JSON's own number form; its range is ours to check.
        BigDecimal d = new BigDecimal(text);
        try {
            return d.longValueExact();
        } catch (ArithmeticException e) {
            double v = d.doubleValue();
            if (Double.isInfinite(v) || (v == 0 && d.signum() != 0)) {
                throw new Bad("bad JSON at " + at + ": the number " + text + " is outside the range of a double");
            }
            return v;
        }
    }
}
