package com.corvexa.common.sanutil;

import java.util.ArrayList;
import java.util.List;

/**
 * Test stand-in for the host's property collection: keeps every published
 * pair in order, duplicates as separate pairs. It can be told to refuse
 * calls so that tests see how a native copes with a throwing host method.
 */
public class PropertyCollection {
    private final List<String[]> pairs = new ArrayList<>();
    private final int throwAfter;
    private int calls;

    /** A collection that never throws. */
    public PropertyCollection() {
        this(-1);
    }

    /**
     * throwAfter = n (n >= 1): the n-th call of setPropertyValue and every
     * later one throw a RuntimeException and keep nothing; n < 1 never throws.
     */
    public PropertyCollection(int throwAfter) {
        this.throwAfter = throwAfter;
    }

    public void setPropertyValue(String key, String value) {
        calls++;
        if (throwAfter >= 1 && calls >= throwAfter) {
            throw new RuntimeException("setPropertyValue refused at call " + calls);
        }
        pairs.add(new String[] {key, value});
    }

    /** Every call of setPropertyValue, the refused ones included. */
    public int calls() {
        return calls;
    }

    /** The kept pairs in publishing order; a null key or value stays null. */
    public String[][] pairs() {
        return pairs.toArray(new String[0][]);
    }

    /** key, value, key, value... in publishing order. */
    public List<String> flat() {
        List<String> out = new ArrayList<>();
        for (String[] p : pairs) {
            out.add(p[0]);
            out.add(p[1]);
        }
        return out;
    }
}
