// Must never be compiled into a mod: it lies outside the data folders.

int gSecret = 1;
