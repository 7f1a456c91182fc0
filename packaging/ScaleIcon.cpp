// Writes the program's icon at one size of the icon theme: the small sizes scaled down from
// the picture drawn at 48 px, so that menus and panels get a picture made for their size
// rather than one squeezed at every paint, and the large ones rendered from the drawing.
#include <QImage>
#include <QImageReader>
#include <cstdio>
#include <cstdlib>

namespace {

QImage Render(const char* sourcePath, int size) {
    QImageReader reader(QString::fromLocal8Bit(sourcePath));
    if (reader.format() == "svg") {
        reader.setScaledSize({size, size});
        return reader.read();
    }
    const QImage source = reader.read();
    // Scaling a picture up adds no detail, only blur.
    if (source.isNull() || size > source.width() || size > source.height()) {
        return {};
    }
    return source.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: pelmora-scale-icon SOURCE.png|SOURCE.svg SIZE TARGET.png\n", stderr);
        return 2;
    }
    const int size = std::atoi(argv[2]);
    const QImage icon = size > 0 ? Render(argv[1], size) : QImage();
    if (icon.isNull()) {
        std::fprintf(stderr, "pelmora-scale-icon: cannot make %s at %s px\n", argv[1], argv[2]);
        return 1;
    }
    if (!icon.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
        std::fprintf(stderr, "pelmora-scale-icon: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
