package com.corvexa.common.sanutil;

/**
 * Counts pairs instead of keeping them, for runs that publish millions of
 * pairs; remembers only the last one.
 */
public class CountingPropertyCollection extends PropertyCollection {
    private int count;
    private String lastKey;
    private String lastValue;

    @Override
    public void setPropertyValue(String key, String value) {
        count++;
        lastKey = key;
        lastValue = value;
    }

    @Override
    public int calls() {
        return count;
    }

    public String lastKey() {
        return lastKey;
    }

    public String lastValue() {
        return lastValue;
    }
}
