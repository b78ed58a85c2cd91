package com.corvexa.test;

import java.util.AbstractList;

/** A list whose add(Object) keeps nothing and answers false. */
public class RefusingList extends AbstractList<Object> {
    private int refused;

    @Override
    public boolean add(Object element) {
        refused++;
        return false;
    }

    @Override
    public Object get(int index) {
        throw new IndexOutOfBoundsException("empty");
    }

    @Override
    public int size() {
        return 0;
    }

    public int refused() {
        return refused;
    }
}
