// The program of a layer's link check (cmake/layers.cmake): the layer's
// whole archive must link against the layers under it alone.
int main() { return 0; }
