// The generator's modules live beside this file.
namespace pelmar::sim {
int simLibraryAnchor = 0;
}
