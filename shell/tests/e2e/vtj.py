"""Figure and construction files, read and written the way the editor does,
so that the end-to-end tests can make their fixtures and look into what the
program saved: big-endian numbers, texts as UTF-8 with a 32-bit length, and
each object framed by its class name on first use, by its index afterwards.

Only the classes that the editor stores are known; anything else fails, as
it does in the editor."""

import struct

FIGURE = b"VELTRISCA-FIGURE"
CONSTRUCTION = b"VELTRISCA-CONSTR"
VERSION = 23


class Reader:
    def __init__(self, data):
        self.data, self.pos, self.classes = bytes(data), 0, []

    def take(self, n):
        if self.pos + n > len(self.data):
            raise ValueError("truncated figure file")
        chunk = self.data[self.pos:self.pos + n]
        self.pos += n
        return chunk

    def byte(self):
        return self.take(1)[0]

    def boolean(self):
        b = self.byte()
        if b > 1:
            raise ValueError(f"boolean {b}")
        return b == 1

    def int(self):
        return struct.unpack(">i", self.take(4))[0]

    def double(self):
        return struct.unpack(">d", self.take(8))[0]

    def bytes(self):
        return self.take(self.int())

    def text(self):
        return self.bytes().decode("utf-8")

    def colour(self):
        return dict(r=self.byte(), g=self.byte(), b=self.byte(), opacity=self.double())

    def object(self, objects):
        tag = self.byte()
        if tag == 0:
            name = self.text()
            self.int()  # class version
            self.classes.append(name)
        elif tag == 1:
            name = self.classes[self.int()]
        else:
            raise ValueError(f"object tag {tag}")
        return READERS[name](self, objects)

    def object_list(self):
        unit, decimal_dot = self.byte(), self.boolean()
        objects = []
        for _ in range(self.int()):
            objects.append(self.object(objects))
        return dict(angleUnit=unit, decimalDot=decimal_dot, objects=objects)


def _graphic(r, cls):
    return dict(cls=cls, nom=r.text(), couleur=r.colour(), masque=r.boolean(), taillePoliceNom=r.int(),
                decX=r.double(), decY=r.double(), tag=r.text())


def _point(r, objects):
    o = _graphic(r, "CPointLibre")
    o.update(x=r.double(), y=r.double(), motif=r.byte())
    return o


def _frame(r, objects):
    o = _graphic(r, "CRepere")
    o.update(origine=r.int(), unite=r.double(), quadHor=r.boolean(), quadVer=r.boolean(), pointilles=r.boolean(),
             avecVecteurs=r.boolean(), graduations=r.byte())
    return o


def _unit(r, objects):
    o = _graphic(r, "CLongueurUnite")
    o.update(a=r.int(), b=r.int())
    return o


def _image(r, objects):
    o = _graphic(r, "CImage")
    o.update(x=r.double(), y=r.double(), largeur=r.double(), hauteur=r.double(), mime=r.text(), data=r.bytes())
    return o


def _sound(r, objects):
    o = _graphic(r, "CMacroSon")
    o.update(x=r.double(), y=r.double(), intitule=r.text(), commentaire=r.text(), mime=r.text(), data=r.bytes())
    return o


def _construction(r, objects):
    return dict(cls="CPrototype", nom=r.text(), commentaire=r.text(), nbSources=r.int(), liste=r.object_list())


READERS = {"CPointLibre": _point, "CRepere": _frame, "CLongueurUnite": _unit, "CImage": _image,
           "CMacroSon": _sound, "CPrototype": _construction}


def _header(r, expected):
    signature = r.take(16)
    if signature != expected:
        raise ValueError(f"signature {signature!r}")
    version = r.int()
    if not 1 <= version <= VERSION:
        raise ValueError(f"format version {version}")


def read_figure(data):
    """The figure of a .vtj file's bytes: size, background, constructions, objects."""
    r = Reader(data)
    _header(r, FIGURE)
    fig = dict(largeur=r.double(), hauteur=r.double(), couleurFond=r.colour())
    fig["constructions"] = [r.object(None) for _ in range(r.int())]
    fig.update(r.object_list())
    if r.pos != len(r.data):
        raise ValueError("bytes after the end of the figure")
    return fig


def read_construction(data):
    """The construction of a .vtc file's bytes."""
    r = Reader(data)
    _header(r, CONSTRUCTION)
    construction = r.object(None)
    if r.pos != len(r.data):
        raise ValueError("bytes after the end of the construction")
    return construction


def read_figure_file(path):
    with open(path, "rb") as f:
        return read_figure(f.read())


class Writer:
    def __init__(self):
        self.out, self.classes = bytearray(), {}

    def byte(self, v):
        self.out += bytes([v])

    def int(self, v):
        self.out += struct.pack(">i", v)

    def double(self, v):
        self.out += struct.pack(">d", v)

    def text(self, s):
        b = s.encode("utf-8")
        self.int(len(b))
        self.out += b

    def frame(self, cls):
        if cls in self.classes:
            self.byte(1)
            self.int(self.classes[cls])
        else:
            self.classes[cls] = len(self.classes)
            self.byte(0)
            self.text(cls)
            self.int(0)

    def point(self, nom, x, y):
        self.graphic("CPointLibre", nom, (204, 0, 0))
        self.double(x)
        self.double(y)
        self.byte(0)

    def graphic(self, cls, nom, rgb):
        """The class frame and the fields of every drawn object, shown."""
        self.frame(cls)
        self.text(nom)
        self.out += bytes(rgb)
        self.double(1.0)
        self.byte(0)
        self.int(16)
        self.double(8.0)
        self.double(-8.0)
        self.text("")

    def sound(self, title, mime, data, x=20.0, y=20.0):
        """A sound macro's button holding the sound's bytes."""
        self.graphic("CMacroSon", "", (40, 40, 40))
        self.double(x)
        self.double(y)
        self.text(title)
        self.text("")
        self.text(mime)
        self.int(len(data))
        self.out += data

    def points(self, points):
        self.byte(1)  # degrees
        self.byte(1)  # decimal dot
        self.int(len(points))
        for nom, x, y in points:
            self.point(nom, x, y)


def _figure(size, constructions, write_objects):
    w = Writer()
    w.out += FIGURE
    w.int(VERSION)
    w.double(size[0])
    w.double(size[1])
    w.out += bytes([255, 255, 255])
    w.double(1.0)
    w.int(len(constructions))
    for nom, pts in constructions:
        _write_construction(w, nom, pts)
    write_objects(w)
    return bytes(w.out)


def figure_bytes(points, constructions=(), size=(800.0, 556.0)):
    """A figure of free points [(name, x, y)], with constructions [(name, points)]."""
    return _figure(size, constructions, lambda w: w.points(points))


def sound_figure_bytes(data, mime="audio/mpeg"):
    """A figure whose one object is a sound macro holding data."""
    def sound(w):
        w.byte(1)  # degrees
        w.byte(1)  # decimal dot
        w.int(1)
        w.sound("Écouter", mime, data)

    return _figure((800.0, 556.0), (), sound)


def _write_construction(w, nom, points):
    w.frame("CPrototype")
    w.text(nom)
    w.text("")
    w.int(min(2, len(points)))
    w.points(points)


def construction_bytes(nom, points):
    """A .vtc file: one construction whose objects are free points."""
    w = Writer()
    w.out += CONSTRUCTION
    w.int(VERSION)
    _write_construction(w, nom, points)
    return bytes(w.out)
