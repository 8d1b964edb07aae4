// Nothing: the shared objects that check a part's arrows are made of the
// part's own library alone.
