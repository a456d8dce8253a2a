"""Captures of the screen as RGB pictures, and waiting on what they show."""
import time

from harness.checks import check


class Picture:
    """An RGB capture, rows from the top."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    @staticmethod
    def from_ppm(raw):
        fields = []
        pos = 0
        while len(fields) < 4:
            while raw[pos:pos + 1].isspace():
                pos += 1
            if raw[pos:pos + 1] == b"#":
                pos = raw.index(b"\n", pos)
                continue
            end = pos
            while not raw[end:end + 1].isspace():
                end += 1
            fields.append(raw[pos:end])
            pos = end
        pos += 1
        check(fields[0] == b"P6" and fields[3] == b"255", "capture is not an 8-bit PPM: %r" % fields)
        width, height = int(fields[1]), int(fields[2])
        return Picture(width, height, raw[pos:pos + width * height * 3])

    def crop(self, x0, y0, width, height):
        check(0 <= x0 and 0 <= y0 and x0 + width <= self.width and y0 + height <= self.height,
              "the window at (%d, %d) is not wholly on the %dx%d screen" % (x0, y0, self.width, self.height))
        rows = [self.data[((y0 + y) * self.width + x0) * 3:((y0 + y) * self.width + x0 + width) * 3]
                for y in range(height)]
        return Picture(width, height, b"".join(rows))

    def sample(self, n):
        """Every n-th pixel of every n-th row, from the top-left."""
        rows = []
        for y in range(0, self.height - self.height % n, n):
            row = self.data[y * self.width * 3:(y + 1) * self.width * 3]
            out = bytearray(self.width // n * 3)
            for c in range(3):
                out[c::3] = row[c::3 * n][:self.width // n]
            rows.append(bytes(out))
        return Picture(self.width // n, self.height // n, b"".join(rows))

    def enlarge(self, n):
        """Each pixel as an n x n block, as nearest-neighbour scaling gives."""
        rows = []
        for y in range(self.height):
            row = self.data[y * self.width * 3:(y + 1) * self.width * 3]
            out = bytearray(self.width * n * 3)
            for c in range(3):
                for k in range(n):
                    out[3 * k + c::3 * n] = row[c::3]
            rows.extend([bytes(out)] * n)
        return Picture(self.width * n, self.height * n, b"".join(rows))

    def array(self):
        """The pixels as a (height, width, 3) numpy array of integers, wide
        enough for sums and tinted differences."""
        import numpy
        return numpy.frombuffer(self.data, dtype=numpy.uint8).reshape(self.height, self.width, 3).astype(numpy.int64)

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def count_colour(self, colour, x0, y0, x1, y1):
        """Pixels exactly of `colour` in [x0, x1) x [y0, y1)."""
        target = bytes(colour)
        n = 0
        for y in range(max(0, y0), min(self.height, y1)):
            row = self.data[(y * self.width) * 3:(y * self.width + self.width) * 3]
            for x in range(max(0, x0), min(self.width, x1)):
                if row[x * 3:x * 3 + 3] == target:
                    n += 1
        return n

    def colour_box(self, colour, x0=0, y0=0, x1=None, y1=None):
        """Bounding box (x0, y0, x1, y1), ends exclusive, of the pixels of
        exactly `colour` in a region; None if there are none."""
        x1 = self.width if x1 is None else x1
        y1 = self.height if y1 is None else y1
        target = bytes(colour)
        box = None
        for y in range(max(0, y0), min(self.height, y1)):
            row = self.data[(y * self.width) * 3:(y * self.width + self.width) * 3]
            start = max(0, x0) * 3
            end = min(self.width, x1) * 3
            i = row.find(target, start, end)
            while i >= 0 and i % 3:
                i = row.find(target, i + 1, end)
            if i < 0:
                continue
            j = row.rfind(target, start, end)
            while j >= 0 and j % 3:
                j = row.rfind(target, start, j + 2)
            left, right = i // 3, j // 3 + 1
            if box is None:
                box = [left, y, right, y + 1]
            else:
                box = [min(box[0], left), box[1], max(box[2], right), y + 1]
        return tuple(box) if box else None

    def region_sum(self, x0, y0, x1, y1):
        total = 0
        for y in range(max(0, y0), min(self.height, y1)):
            start = (y * self.width + max(0, x0)) * 3
            end = (y * self.width + min(self.width, x1)) * 3
            total += sum(self.data[start:end])
        return total

    def region_diff(self, other, x0, y0, x1, y1):
        """Number of pixels that differ between two pictures in a region."""
        n = 0
        for y in range(max(0, y0), min(self.height, y1)):
            start = (y * self.width + max(0, x0)) * 3
            end = (y * self.width + min(self.width, x1)) * 3
            a = self.data[start:end]
            b = other.data[start:end]
            if a == b:
                continue
            for i in range(0, len(a), 3):
                if a[i:i + 3] != b[i:i + 3]:
                    n += 1
        return n

    def is_black(self, x0, y0, x1, y1):
        return self.region_sum(x0, y0, x1, y1) == 0

    def save(self, path):
        with open(path, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (self.width, self.height))
            f.write(self.data)


def capture_when(take, good, timeout, pause=0.1):
    """Captures by `take` until `good` holds for one: that capture and True,
    or after `timeout` seconds the last one and False. A test waits on what
    is drawn, not for a time: a busy machine may not have drawn the last
    input yet."""
    deadline = time.time() + timeout
    while True:
        pic = take()
        if good(pic):
            return pic, True
        if time.time() > deadline:
            return pic, False
        time.sleep(pause)
