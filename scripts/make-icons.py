#!/usr/bin/python3
# Draws the framework's glyph set and the built-in app icons into resources/App Data, and the type
# icons of variables into resources/Images.
# The PNG files are committed; run this again (Debian package python3-cairo) only to change them:
#   /usr/bin/python3 scripts/make-icons.py
#
# Glyphs: black shapes on transparent, 30 x 30 points, at 1x, 2x and 3x ("769-male.png",
# "769-male@2x.png", ...). Each has a plain (outlined) and a "-selected" (filled) form.
# App icons: 120 x 120 pixels, named by the app uid.
# Type icons: black shapes on transparent, 28 x 28 points at 2x ("notepad@2x.png"); the collection
# badges ("type-list", "type-map") are 34 points wide, brackets drawn round the element's icon.
import math
import os
import sys

import cairo

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "App Data")
IMAGES_ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "Images")


def rounded_rect(cr, x, y, w, h, r):
    cr.new_sub_path()
    cr.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    cr.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    cr.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    cr.arc(x + r, y + r, r, math.pi, 3 * math.pi / 2)
    cr.close_path()


def poly(cr, points, close=True):
    cr.move_to(*points[0])
    for p in points[1:]:
        cr.line_to(*p)
    if close:
        cr.close_path()


def circle(cr, x, y, r):
    cr.new_sub_path()
    cr.arc(x, y, r, 0, 2 * math.pi)


# Each shape adds paths in a 30 x 30 box; `solid` paths are filled in both forms, `outline` paths are
# stroked in the plain form and filled in the selected form.
def male(cr):
    circle(cr, 15, 9, 5.5)
    cr.move_to(5, 27)
    cr.curve_to(5, 19, 10, 16.5, 15, 16.5)
    cr.curve_to(20, 16.5, 25, 19, 25, 27)
    cr.close_path()


def lightning_bolt(cr):
    poly(cr, [(17, 2), (6, 17), (14, 17), (12, 28), (24, 12), (16, 12)])


def plus_circle(cr):
    circle(cr, 15, 15, 12)


def plus_circle_mark(cr):
    cr.rectangle(13.5, 8, 3, 14)
    cr.rectangle(8, 13.5, 14, 3)


def checkmark(cr):
    poly(cr, [(4, 16), (8, 12), (12.5, 16.5), (22, 6), (26, 10), (12.5, 24.5)])


def stack(count):
    def draw(cr):
        for i in range(count):
            y = 5 + i * 7
            poly(cr, [(15, y), (27, y + 5), (15, y + 10), (3, y + 5)])
    return draw


def globe(cr):
    circle(cr, 15, 15, 12)


def globe_lines(cr):
    cr.set_line_width(1.5)
    cr.move_to(3, 15)
    cr.line_to(27, 15)
    cr.move_to(15, 3)
    cr.line_to(15, 27)
    cr.save()
    cr.translate(15, 15)
    cr.scale(5.5, 12)
    cr.arc(0, 0, 1, 0, 2 * math.pi)
    cr.restore()


def folder(cr):
    poly(cr, [(3, 7), (11, 7), (13.5, 10), (27, 10), (27, 24), (3, 24)])


def cloud(cr):
    cr.move_to(9, 23)
    cr.arc(9, 17.5, 5.5, math.pi / 2, 3 * math.pi / 2)
    cr.arc(16.5, 13.5, 7, math.pi * 1.1, math.pi * 1.9)
    cr.arc(22, 17.5, 5.5, -math.pi / 2, math.pi / 2)
    cr.close_path()


def document(cr):
    poly(cr, [(6, 3), (18, 3), (24, 9), (24, 27), (6, 27)])


def document_lines(cr):
    for y in (13, 17, 21):
        cr.rectangle(9, y, 12, 1.6)


def file_mark(text):
    def draw(cr):
        cr.select_font_face("DejaVu Sans", cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD)
        cr.set_font_size({1: 8, 2: 8, 3: 6.5}.get(len(text), 5.2))
        extents = cr.text_extents(text)
        cr.move_to(15 - extents.width / 2 - extents.x_bearing, 21)
        cr.text_path(text)
    return draw


def heart(cr):
    cr.move_to(15, 26)
    cr.curve_to(3, 17, 2, 6, 9.5, 6)
    cr.curve_to(12.5, 6, 14, 8, 15, 10)
    cr.curve_to(16, 8, 17.5, 6, 20.5, 6)
    cr.curve_to(28, 6, 27, 17, 15, 26)
    cr.close_path()


def star_at(cr, x, y, outer, inner):
    points = []
    for i in range(10):
        r = outer if i % 2 == 0 else inner
        a = -math.pi / 2 + i * math.pi / 5
        points.append((x + r * math.cos(a), y + r * math.sin(a)))
    poly(cr, points)


def star(cr):
    star_at(cr, 15, 15.5, 12.5, 5.5)


def home(cr):
    poly(cr, [(15, 4), (27, 15), (24, 15), (24, 26), (6, 26), (6, 15), (3, 15)])


def envelope(cr):
    cr.rectangle(3, 7, 24, 16)


def envelope_flap(cr):
    cr.set_line_width(1.5)
    poly(cr, [(3, 7), (15, 16), (27, 7)], close=False)


def bell(cr):
    cr.move_to(15, 4)
    cr.curve_to(22, 4, 23, 10, 23, 15)
    cr.line_to(26, 22)
    cr.line_to(4, 22)
    cr.line_to(7, 15)
    cr.curve_to(7, 10, 8, 4, 15, 4)
    cr.close_path()
    circle(cr, 15, 25, 2.5)


def lock(cr):
    rounded_rect(cr, 6, 13, 18, 14, 2)


def lock_shackle(cr):
    cr.set_line_width(2.5)
    cr.arc(15, 12, 5.5, math.pi, 0)


def magnifier(cr):
    circle(cr, 12.5, 12.5, 8)


def magnifier_handle(cr):
    cr.set_line_width(3.5)
    cr.move_to(18.5, 18.5)
    cr.line_to(26, 26)


def clock(cr):
    circle(cr, 15, 15, 12)


def clock_hands(cr):
    cr.set_line_width(2)
    poly(cr, [(15, 8), (15, 15), (20, 18)], close=False)


def calendar(cr):
    rounded_rect(cr, 4, 6, 22, 20, 2)


def calendar_marks(cr):
    cr.rectangle(4, 10, 22, 2)
    for x in (9, 14, 19):
        for y in (15, 20):
            cr.rectangle(x, y, 3, 3)


def gear(cr):
    points = []
    for i in range(16):
        r = 12.5 if i % 2 == 0 else 9.5
        a = i * math.pi / 8
        points.append((15 + r * math.cos(a), 15 + r * math.sin(a)))
    poly(cr, points)


def gear_hole(cr):
    circle(cr, 15, 15, 4)


def map_pin(cr):
    cr.move_to(15, 28)
    cr.curve_to(10, 20, 6, 16, 6, 11)
    cr.arc(15, 11, 9, math.pi, 0)
    cr.curve_to(24, 16, 20, 20, 15, 28)
    cr.close_path()


def chat(cr):
    rounded_rect(cr, 3, 5, 24, 16, 4)
    poly(cr, [(8, 20), (8, 26), (14, 20)])


def music(cr):
    circle(cr, 9, 23, 4)
    circle(cr, 21, 20, 4)
    poly(cr, [(11.5, 23), (11.5, 7), (24.5, 4), (24.5, 20), (22.5, 20), (22.5, 8.5), (13.5, 10.5), (13.5, 23)])


def camera(cr):
    rounded_rect(cr, 3, 9, 24, 16, 2.5)
    poly(cr, [(10, 9), (12, 5.5), (18, 5.5), (20, 9)])


def camera_lens(cr):
    circle(cr, 15, 17, 4.5)


def phone(cr):
    rounded_rect(cr, 8, 3, 14, 24, 2.5)


def phone_screen(cr):
    cr.rectangle(10, 6, 10, 16)


def trash(cr):
    poly(cr, [(7, 9), (23, 9), (21.5, 27), (8.5, 27)])
    cr.rectangle(5, 6, 20, 2.5)
    cr.rectangle(12, 3.5, 6, 2.5)


def link(cr):
    cr.set_line_width(3)
    rounded_rect(cr, 3, 10, 14, 10, 5)
    rounded_rect(cr, 13, 10, 14, 10, 5)


def bookmark(cr):
    poly(cr, [(8, 3), (22, 3), (22, 27), (15, 21), (8, 27)])


def sun(cr):
    circle(cr, 15, 15, 6)


def sun_rays(cr):
    cr.set_line_width(2)
    for i in range(8):
        a = i * math.pi / 4
        cr.move_to(15 + 9 * math.cos(a), 15 + 9 * math.sin(a))
        cr.line_to(15 + 12.5 * math.cos(a), 15 + 12.5 * math.sin(a))


def moon(cr):
    cr.arc(15, 15, 11, math.pi * 0.35, math.pi * 1.65)
    cr.arc_negative(19, 12, 8.5, math.pi * 1.45, math.pi * 0.55)
    cr.close_path()


def play(cr):
    poly(cr, [(8, 4), (25, 15), (8, 26)])


def list_lines(cr):
    for y in (7, 14, 21):
        circle(cr, 6, y + 1, 2)
        cr.rectangle(11, y, 15, 2.5)


def list_frame(cr):
    rounded_rect(cr, 2, 3, 26, 24, 3)


def share(cr):
    poly(cr, [(15, 3), (21, 9), (17, 9), (17, 18), (13, 18), (13, 9), (9, 9)])


def share_tray(cr):
    poly(cr, [(5, 13), (10, 13), (10, 15), (7, 15), (7, 25), (23, 25), (23, 15), (20, 15), (20, 13), (25, 13), (25, 27), (5, 27)])


def car(cr):
    poly(cr, [(3, 15), (7, 8), (23, 8), (27, 15), (27, 23), (3, 23)])
    circle(cr, 8.5, 23, 3)
    circle(cr, 21.5, 23, 3)


# number-name, outline shapes, solid marks (drawn filled in both forms; for the selected form they are
# cut out of the filled outline when `cut` is set).
GLYPHS = [
    ("769-male", [male], [], False),
    ("856-lightning-bolt", [lightning_bolt], [], False),
    ("746-plus-circle", [plus_circle], [plus_circle_mark], True),
    ("888-checkmark", [checkmark], [], False),
    ("832-stack-1", [stack(1)], [], False),
    ("831-stack-2", [stack(2)], [], False),
    ("830-stack-3", [stack(3)], [], False),
    ("715-globe", [globe], [globe_lines], True),
    ("710-folder", [folder], [], False),
    ("706-cloud", [cloud], [], False),
    ("738-document-1", [document], [document_lines], True),
    ("1191-file-type-image", [document], [file_mark("IMG")], True),
    ("1193-file-type-audio", [document], [file_mark("♪")], True),
    ("1195-file-type-html", [document], [file_mark("HTML")], True),
    ("1196-file-type-code", [document], [file_mark("</>")], True),
    ("1197-file-type-zip", [document], [file_mark("ZIP")], True),
    ("1198-file-type-table", [document], [file_mark("TBL")], True),
    ("1199-file-type-tabular-data", [document], [file_mark("CSV")], True),
    ("1200-file-type-settings", [document], [file_mark("CFG")], True),
    ("1201-file-type-film", [document], [file_mark("FILM")], True),
    ("1202-file-type-video", [document], [file_mark("▶")], True),
    ("1203-file-type-text-document", [document], [file_mark("DOC")], True),
    ("1204-file-type-text-file", [document], [file_mark("TXT")], True),
    ("1205-file-type-pie-chart", [document], [file_mark("◔")], True),
    ("1206-file-type-bar-chart", [document], [file_mark("▮▮")], True),
    ("1208-file-type-bookmark", [document], [file_mark("★")], True),
    ("1209-file-type-vector", [document], [file_mark("SVG")], True),
    ("1210-file-type-secure", [document], [file_mark("KEY")], True),
    ("700-heart", [heart], [], False),
    ("701-star", [star], [], False),
    ("702-home", [home], [], False),
    ("703-envelope", [envelope], [envelope_flap], True),
    ("704-bell", [bell], [], False),
    ("705-lock", [lock], [lock_shackle], False),
    ("707-magnifier", [magnifier], [magnifier_handle], False),
    ("708-clock", [clock], [clock_hands], True),
    ("709-calendar", [calendar], [calendar_marks], True),
    ("711-gear", [gear], [gear_hole], True),
    ("712-map-pin", [map_pin], [], False),
    ("713-chat", [chat], [], False),
    ("714-music-note", [music], [], False),
    ("716-camera", [camera], [camera_lens], True),
    ("717-phone", [phone], [phone_screen], True),
    ("718-trash", [trash], [], False),
    ("719-link", [link], [], False),
    ("720-bookmark", [bookmark], [], False),
    ("721-sun", [sun], [sun_rays], False),
    ("722-moon", [moon], [], False),
    ("723-play", [play], [], False),
    ("724-list", [list_frame], [list_lines], True),
    ("725-share", [share], [share_tray], False),
    ("726-car", [car], [], False),
]


def draw_glyph(path, scale, outlines, marks, cut, selected):
    size = int(30 * scale)
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, size, size)
    cr = cairo.Context(surface)
    cr.scale(scale, scale)
    cr.set_source_rgba(0, 0, 0, 1)
    cr.set_line_join(cairo.LINE_JOIN_ROUND)
    cr.set_line_cap(cairo.LINE_CAP_ROUND)
    for shape in outlines:
        cr.new_path()
        cr.set_line_width(2)
        shape(cr)
        if selected:
            cr.fill()
        else:
            cr.stroke()
    for mark in marks:
        cr.new_path()
        cr.set_line_width(2)
        if selected and cut:
            cr.set_operator(cairo.OPERATOR_CLEAR)
        mark(cr)
        # Marks that set their own line width are strokes; the others are areas.
        if cr.get_line_width() != 2:
            cr.stroke()
        else:
            cr.fill()
        cr.set_operator(cairo.OPERATOR_OVER)
    surface.write_to_png(path)


APP_ICONS = [
    # uid, background (top, bottom), emblem
    ("apple-photos", ((0.98, 0.75, 0.2), (0.93, 0.35, 0.25)), "flower"),
    ("apple-photos-last", ((0.98, 0.75, 0.2), (0.93, 0.35, 0.25)), "flower-dot"),
    ("apple-photos-new", ((0.98, 0.75, 0.2), (0.93, 0.35, 0.25)), "flower-plus"),
    ("apple-camera", ((0.55, 0.57, 0.6), (0.25, 0.26, 0.28)), "camera"),
    ("apple-videos", ((0.35, 0.6, 0.95), (0.15, 0.3, 0.75)), "play"),
    ("apple-videos-last", ((0.35, 0.6, 0.95), (0.15, 0.3, 0.75)), "play-dot"),
    ("apple-videos-new", ((0.35, 0.6, 0.95), (0.15, 0.3, 0.75)), "play-plus"),
    ("apple-video-camera", ((0.55, 0.57, 0.6), (0.25, 0.26, 0.28)), "video"),
    ("apple-music", ((0.98, 0.4, 0.5), (0.85, 0.1, 0.3)), "note"),
    ("apple-messages", ((0.45, 0.9, 0.4), (0.15, 0.7, 0.2)), "bubble"),
    ("apple-mail", ((0.35, 0.7, 1.0), (0.1, 0.45, 0.9)), "envelope"),
    ("apple-phone", ((0.45, 0.9, 0.4), (0.15, 0.7, 0.2)), "phone"),
    ("apple-facetime", ((0.45, 0.9, 0.4), (0.15, 0.7, 0.2)), "video"),
    ("travel-time", ((0.4, 0.85, 0.75), (0.1, 0.55, 0.5)), "car"),
    ("list-editor", ((1.0, 1.0, 1.0), (0.85, 0.85, 0.87)), "list"),
    ("save", ((0.5, 0.55, 0.95), (0.25, 0.25, 0.7)), "arrow-down"),
    ("archiver", ((0.8, 0.65, 0.45), (0.55, 0.4, 0.25)), "box"),
    ("folder", ((0.45, 0.75, 0.98), (0.2, 0.5, 0.85)), "folder"),
    ("ftp", ((0.6, 0.6, 0.65), (0.35, 0.35, 0.4)), "text:FTP"),
    ("location-target", ((0.4, 0.65, 1.0), (0.15, 0.4, 0.85)), "target"),
    ("glance", ((0.95, 0.6, 0.3), (0.85, 0.35, 0.15)), "eye"),
    ("wallpaper", ((0.6, 0.45, 0.9), (0.3, 0.2, 0.65)), "mountains"),
    ("orvex-workflow", ((0.3, 0.45, 0.8), (0.15, 0.25, 0.55)), "bolt"),
    ("email", ((0.35, 0.7, 1.0), (0.1, 0.45, 0.9)), "envelope"),
    # App Store apps that tasks name by store identifier: a plain tile with the service's initial.
    ("327630330", ((0.2, 0.5, 0.95), (0.1, 0.35, 0.8)), "text:D"),
    ("507874739", ((0.2, 0.7, 0.4), (0.95, 0.75, 0.15)), "text:G"),
    ("477537958", ((0.2, 0.55, 0.95), (0.05, 0.35, 0.75)), "text:O"),
    ("284882215", ((0.3, 0.45, 0.75), (0.2, 0.3, 0.6)), "text:f"),
    ("333903271", ((0.35, 0.7, 0.95), (0.2, 0.55, 0.85)), "text:T"),
    ("281796108", ((0.4, 0.8, 0.35), (0.2, 0.6, 0.2)), "text:E"),
    ("328407587", ((0.95, 0.2, 0.55), (0.1, 0.4, 0.85)), "text:F"),
    ("335703880", ((0.7, 0.7, 0.7), (0.45, 0.45, 0.45)), "text:S"),
]


def emblem(cr, name):
    cr.set_source_rgba(1, 1, 1, 0.95)
    cr.set_line_width(2.5)
    cr.set_line_join(cairo.LINE_JOIN_ROUND)
    cr.set_line_cap(cairo.LINE_CAP_ROUND)
    if name.startswith("text:"):
        text = name[5:]
        cr.select_font_face("DejaVu Sans", cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD)
        cr.set_font_size(13 if len(text) > 1 else 18)
        e = cr.text_extents(text)
        cr.move_to(15 - e.width / 2 - e.x_bearing, 15 - e.height / 2 - e.y_bearing)
        cr.show_text(text)
        return
    base = name.split("-")[0]
    shapes = {
        "flower": None, "camera": camera, "play": play, "video": camera, "note": music, "bubble": chat,
        "envelope": envelope, "car": car, "list": list_lines, "folder": folder, "bolt": lightning_bolt,
        "phone": phone,
    }
    if base == "flower":
        for i in range(6):
            a = i * math.pi / 3
            circle(cr, 15 + 5.5 * math.cos(a), 15 + 5.5 * math.sin(a), 4)
        cr.fill()
    elif base == "arrow":
        poly(cr, [(12, 5), (18, 5), (18, 14), (23, 14), (15, 23), (7, 14), (12, 14)])
        cr.fill()
    elif base == "box":
        cr.rectangle(6, 9, 18, 15)
        cr.rectangle(5, 6, 20, 4)
        cr.fill()
    elif base == "target":
        for r in (10, 6):
            circle(cr, 15, 15, r)
            cr.stroke()
        circle(cr, 15, 15, 2.5)
        cr.fill()
    elif base == "eye":
        cr.move_to(3, 15)
        cr.curve_to(9, 6, 21, 6, 27, 15)
        cr.curve_to(21, 24, 9, 24, 3, 15)
        cr.close_path()
        cr.stroke()
        circle(cr, 15, 15, 4)
        cr.fill()
    elif base == "mountains":
        poly(cr, [(3, 24), (11, 11), (16, 18), (20, 13), (27, 24)])
        cr.fill()
        circle(cr, 22, 8, 2.5)
        cr.fill()
    else:
        shapes[base](cr)
        if base == "list":
            cr.set_source_rgba(0.2, 0.2, 0.25, 1)
        cr.fill()
    if name.endswith("-dot"):
        cr.set_source_rgba(1, 1, 1, 1)
        circle(cr, 24, 6, 3.5)
        cr.fill()
    elif name.endswith("-plus"):
        cr.set_source_rgba(1, 1, 1, 1)
        cr.rectangle(23, 2, 2, 8)
        cr.rectangle(20, 5, 8, 2)
        cr.fill()


def draw_app_icon(path, colours, name):
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, 120, 120)
    cr = cairo.Context(surface)
    gradient = cairo.LinearGradient(0, 0, 0, 120)
    gradient.add_color_stop_rgb(0, *colours[0])
    gradient.add_color_stop_rgb(1, *colours[1])
    rounded_rect(cr, 0, 0, 120, 120, 26)
    cr.set_source(gradient)
    cr.fill()
    cr.translate(30, 30)
    cr.scale(2, 2)
    emblem(cr, name)
    surface.write_to_png(path)



def photo_frame(cr):
    rounded_rect(cr, 3, 6, 24, 18, 2.5)


def photo_scene(cr):
    poly(cr, [(5, 22), (12, 13), (17, 19), (20, 16), (25, 22)])
    circle(cr, 21, 11, 2)


def clipboard(cr):
    rounded_rect(cr, 6, 5, 18, 23, 2)


def clipboard_clip(cr):
    rounded_rect(cr, 11, 2.5, 8, 5, 1.5)
    for y in (13, 18, 23):
        cr.rectangle(10, y - 1, 10, 1.6)


def day_text(text):
    def draw(cr):
        cr.rectangle(4, 10, 22, 2)
        cr.select_font_face("DejaVu Sans", cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD)
        cr.set_font_size(10)
        extents = cr.text_extents(text)
        cr.move_to(15 - extents.width / 2 - extents.x_bearing, 23.5)
        cr.text_path(text)
    return draw


def map_pin_hole(cr):
    circle(cr, 15, 11, 3.5)


def keyhole(cr):
    circle(cr, 15, 15, 12)


def keyhole_slot(cr):
    circle(cr, 15, 12, 3.5)
    poly(cr, [(13, 13), (17, 13), (18.5, 22), (11.5, 22)])


def parcel(cr):
    poly(cr, [(15, 3), (27, 8.5), (27, 22), (15, 27.5), (3, 22), (3, 8.5)])


def parcel_edges(cr):
    cr.set_line_width(1.5)
    poly(cr, [(3, 8.5), (15, 14), (27, 8.5)], close=False)
    cr.move_to(15, 14)
    cr.line_to(15, 27.5)


def note_square(cr):
    rounded_rect(cr, 3, 3, 24, 24, 4)


def note_in_square(cr):
    circle(cr, 12, 20.5, 3)
    poly(cr, [(14, 20.5), (14, 8), (21, 6.5), (21, 10), (16, 11), (16, 20.5)])


def notes_stacked(cr):
    rounded_rect(cr, 7, 7, 20, 20, 3.5)
    cr.move_to(3, 22)
    cr.line_to(3, 6)
    cr.arc(6, 6, 3, math.pi, 3 * math.pi / 2)
    cr.line_to(22, 3)


def note_in_stack(cr):
    circle(cr, 14, 21.5, 2.5)
    poly(cr, [(15.5, 21.5), (15.5, 11), (22, 9.5), (22, 12.5), (17, 13.5), (17, 21.5)])


def query_note(cr):
    circle(cr, 8, 21, 3)
    poly(cr, [(10, 21), (10, 6), (16, 4.5), (16, 8), (12, 9), (12, 21)])


def query_lens(cr):
    cr.set_line_width(2.5)
    cr.new_sub_path()
    cr.arc(20, 17, 5, 0, 2 * math.pi)
    cr.move_to(23.5, 20.5)
    cr.line_to(27.5, 24.5)


def feed(cr):
    circle(cr, 7, 23, 3)


def feed_arcs(cr):
    cr.set_line_width(3)
    cr.arc(5, 25, 10, -math.pi / 2, 0)
    cr.new_sub_path()
    cr.arc(5, 25, 18, -math.pi / 2, 0)


def qr(cr):
    for x, y in ((3, 3), (18, 3), (3, 18)):
        cr.rectangle(x, y, 9, 9)
        cr.rectangle(x + 2.5, y + 2.5, 4, 4)
    for x, y in ((18, 18), (23, 18), (18, 23), (23, 23), (14, 14), (14, 3), (3, 14), (20.5, 20.5)):
        cr.rectangle(x, y, 4, 4)
    cr.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)


def calculator(cr):
    rounded_rect(cr, 6, 3, 18, 24, 2.5)


def calculator_keys(cr):
    cr.rectangle(9, 6, 12, 5)
    for x in (9, 13.5, 18):
        for y in (14, 18.5, 23):
            cr.rectangle(x, y - 1, 3, 3)


def palette(cr):
    cr.move_to(15, 3)
    cr.curve_to(23, 3, 28, 8, 28, 14)
    cr.curve_to(28, 19, 24, 20, 21, 19.5)
    cr.curve_to(18, 19, 17, 22, 18, 24)
    cr.curve_to(19, 27, 17, 28, 15, 28)
    cr.curve_to(8, 28, 2, 22, 2, 15)
    cr.curve_to(2, 8, 8, 3, 15, 3)
    cr.close_path()


def palette_wells(cr):
    for x, y in ((9, 11), (15, 7.5), (21, 11), (8, 18)):
        circle(cr, x, y, 2.2)


def radio_waves(cr):
    circle(cr, 15, 15, 3)


def radio_arcs(cr):
    cr.set_line_width(2.5)
    for r in (7, 12):
        for start in (-math.pi / 4, 3 * math.pi / 4):
            cr.new_sub_path()
            cr.arc(15, 15, r, start, start + math.pi / 2)


def tagged_photo(cr):
    rounded_rect(cr, 3, 4, 20, 16, 2.5)


def photo_tag(cr):
    poly(cr, [(16, 17), (24, 17), (28, 21.5), (24, 26), (16, 26)])
    poly(cr, [(5, 18), (10, 11), (14, 16)])


def eye(cr):
    cr.move_to(2, 15)
    cr.curve_to(8, 6, 22, 6, 28, 15)
    cr.curve_to(22, 24, 8, 24, 2, 15)
    cr.close_path()


def eye_pupil(cr):
    circle(cr, 15, 15, 4.5)


def beaker(cr):
    poly(cr, [(11, 3), (19, 3), (19, 11), (26, 25), (24.5, 27), (5.5, 27), (4, 25), (11, 11)])


def beaker_fill(cr):
    poly(cr, [(8, 19), (22, 19), (25, 25.5), (5, 25.5)])


def two_bubbles(cr):
    rounded_rect(cr, 2, 3, 18, 13, 3.5)
    poly(cr, [(6, 15), (6, 20), (11, 15)])
    rounded_rect(cr, 12, 12, 16, 11, 3.5)
    poly(cr, [(24, 22), (24, 27), (19, 22)])


def wand(cr):
    poly(cr, [(4, 24), (17, 11), (19.5, 13.5), (6.5, 26.5)])
    points = []
    for i in range(8):
        r = 5 if i % 2 == 0 else 1.8
        a = -math.pi / 2 + i * math.pi / 4
        points.append((22 + r * math.cos(a), 7 + r * math.sin(a)))
    poly(cr, points)


def brackets(left, right):
    def draw(cr):
        cr.set_line_width(2.5)
        for points in (left, right):
            cr.move_to(*points[0])
            for point in points[1:]:
                cr.line_to(*point)
    return draw


def square_brackets(cr):
    brackets([(7, 3), (3, 3), (3, 31), (7, 31)], [(27, 3), (31, 3), (31, 31), (27, 31)])(cr)


def curly_brackets(cr):
    cr.set_line_width(2.5)
    for side in (-1, 1):
        x = 17 + side * 12
        cr.move_to(x - side * 4, 3)
        cr.curve_to(x, 3, x, 5, x, 9)
        cr.line_to(x, 13)
        cr.curve_to(x, 16, x + side * 1, 17, x + side * 3, 17)
        cr.curve_to(x + side * 1, 17, x, 18, x, 21)
        cr.line_to(x, 25)
        cr.curve_to(x, 29, x, 31, x - side * 4, 31)


def compass(cr):
    circle(cr, 15, 15, 12)


def compass_needle(cr):
    poly(cr, [(15, 5), (19, 15), (15, 25), (11, 15)])


def question_ring(cr):
    circle(cr, 15, 15, 12)


def question_mark(cr):
    cr.set_line_width(2.5)
    cr.arc(15, 11.5, 4.5, math.pi, 2.4 * math.pi)
    cr.line_to(15, 18.5)
    cr.new_sub_path()
    cr.arc(15, 22.5, 0.6, 0, 2 * math.pi)


def two_people(cr):
    circle(cr, 11, 9, 4.5)
    cr.new_sub_path()
    cr.arc(11, 25, 8.5, math.pi, 2 * math.pi)
    cr.close_path()
    circle(cr, 21, 10, 3.5)
    cr.new_sub_path()
    cr.arc(21, 24, 6.5, math.pi, 2 * math.pi)
    cr.close_path()


def cabinet(cr):
    rounded_rect(cr, 5, 3, 20, 24, 2)


def cabinet_drawers(cr):
    for y in (6, 16):
        cr.rectangle(8, y, 14, 7)
    for y in (9, 19):
        cr.rectangle(12.5, y, 5, 1.6)


def warning_triangle(cr):
    poly(cr, [(15, 3), (28, 26), (2, 26)])


def warning_mark(cr):
    cr.rectangle(13.8, 10, 2.4, 9)
    circle(cr, 15, 22.5, 1.5)


def voice_wave(cr):
    for x, h in ((5, 6), (9, 12), (13, 20), (17, 14), (21, 18), (25, 8)):
        rounded_rect(cr, x - 1.2, 15 - h / 2, 2.4, h, 1.2)


def forward_arrow(cr):
    poly(cr, [(3, 12), (17, 12), (17, 6), (27, 15), (17, 24), (17, 18), (3, 18)])


def photo_stack(cr):
    rounded_rect(cr, 7, 3, 20, 16, 2.5)
    rounded_rect(cr, 3, 9, 20, 16, 2.5)


def albums_mark(cr):
    poly(cr, [(5, 23), (10, 16), (14, 20), (17, 17), (21, 23)])


def play_triangle(cr):
    poly(cr, [(9, 5), (25, 15), (9, 25)])


def pause_bars(cr):
    rounded_rect(cr, 8, 6, 5, 18, 1)
    rounded_rect(cr, 17, 6, 5, 18, 1)


def stop_square(cr):
    rounded_rect(cr, 7, 7, 16, 16, 2)


def fast_forward_triangles(cr):
    poly(cr, [(4, 7), (15, 15), (4, 23)])
    poly(cr, [(15, 7), (26, 15), (15, 23)])


def rewind_triangles(cr):
    poly(cr, [(26, 7), (15, 15), (26, 23)])
    poly(cr, [(15, 7), (4, 15), (15, 23)])


def skip_back_mark(cr):
    rounded_rect(cr, 6, 7, 3, 16, 1)
    poly(cr, [(24, 7), (11, 15), (24, 23)])


def trash_can(cr):
    cr.move_to(6, 9)
    cr.line_to(24, 9)
    cr.move_to(12, 9)
    cr.line_to(12, 6)
    cr.line_to(18, 6)
    cr.line_to(18, 9)
    poly(cr, [(8, 9), (10, 25), (20, 25), (22, 9)])


def record_ring(cr):
    circle(cr, 15, 15, 12)


def record_dot(cr):
    circle(cr, 15, 15, 8)


def stop_in_ring(cr):
    rounded_rect(cr, 10, 10, 10, 10, 1.5)


def enlarged(shape, factor):
    def draw(cr):
        cr.save()
        cr.scale(factor, factor)
        shape(cr)
        cr.restore()
    return draw


# name, size in points, shapes as (draw, how): "fill", "stroke" (2 pt lines) or "clear" (cut out).
def sun_disc(cr):
    circle(cr, 15, 15, 6)


def sun_rays(cr):
    for index in range(8):
        angle = index * math.pi / 4
        cr.move_to(15 + 9 * math.cos(angle), 15 + 9 * math.sin(angle))
        cr.line_to(15 + 13 * math.cos(angle), 15 + 13 * math.sin(angle))


def sort_bars(lengths):
    def draw(cr):
        for index, length in enumerate(lengths):
            cr.rectangle(14, 6 + index * 7, length, 3)
    return draw


def arrow_up(cr):
    poly(cr, [(7, 5), (12, 11), (8.5, 11), (8.5, 25), (5.5, 25), (5.5, 11), (2, 11)])


def arrow_down(cr):
    poly(cr, [(7, 25), (12, 19), (8.5, 19), (8.5, 5), (5.5, 5), (5.5, 19), (2, 19)])


def small_star(cr):
    star_at(cr, 7, 9, 6, 2.6)


def wallpaper_frame(cr):
    rounded_rect(cr, 4, 3, 22, 24, 2.5)


def wallpaper_scene(cr):
    poly(cr, [(6, 24), (12, 14), (16, 19), (19, 16), (24, 24)])
    circle(cr, 19, 9, 2.2)


def tile_frame(cr):
    rounded_rect(cr, 3, 3, 24, 24, 4)


def rows_in_tile(cr):
    for y in (8, 13.5, 19):
        rounded_rect(cr, 7, y, 16, 3, 1.5)


def columns_in_tile(cr):
    for x in (8, 13.5, 19):
        rounded_rect(cr, x, 7, 3, 16, 1.5)


def stacked_groups(cr):
    rounded_rect(cr, 5, 5, 20, 8.5, 2)
    rounded_rect(cr, 5, 16.5, 20, 8.5, 2)


def side_by_side_groups(cr):
    rounded_rect(cr, 5, 5, 8.5, 20, 2)
    rounded_rect(cr, 16.5, 5, 8.5, 20, 2)


# The location picker's mark over the map's centre: a ring with four ticks and a dot.
def target_ring(cr):
    circle(cr, 15, 15, 8)


def target_ticks(cr):
    for x1, y1, x2, y2 in ((15, 2, 15, 9), (15, 21, 15, 28), (2, 15, 9, 15), (21, 15, 28, 15)):
        cr.move_to(x1, y1)
        cr.line_to(x2, y2)


def target_dot(cr):
    circle(cr, 15, 15, 1.5)


# The chat screen's buttons and menu entries.
def three_dots(cr):
    for x in (7, 15, 23):
        circle(cr, x, 15, 2.2)


def compose_pen(cr):
    poly(cr, [(13, 21), (24, 6), (27, 9), (16, 24), (12, 25)])


def compose_box(cr):
    poly(cr, [(17, 5), (5, 5), (5, 25), (25, 25), (25, 13)], close=False)


def paper_plane(cr):
    poly(cr, [(3, 14), (27, 4), (19, 27), (14, 17)])


def paper_plane_fold(cr):
    cr.move_to(14, 17)
    cr.line_to(27, 4)


def round_badge(cr):
    circle(cr, 15, 15, 13)


def plane_in_badge(cr):
    poly(cr, [(15, 7), (22, 15), (17.5, 15), (17.5, 23), (12.5, 23), (12.5, 15), (8, 15)])


def microphone(cr):
    rounded_rect(cr, 11, 3, 8, 15, 4)


def microphone_stand(cr):
    cr.arc(15, 14, 8, 0, math.pi)
    cr.move_to(15, 22)
    cr.line_to(15, 27)
    cr.move_to(10, 27)
    cr.line_to(20, 27)


def two_sheets(cr):
    rounded_rect(cr, 9, 3, 16, 19, 2)
    rounded_rect(cr, 5, 8, 16, 19, 2)


def speaker(cr):
    poly(cr, [(4, 11), (9, 11), (16, 5), (16, 25), (9, 19), (4, 19)])


def speaker_waves(cr):
    cr.arc(16, 15, 5, -math.pi / 4, math.pi / 4)
    cr.new_sub_path()
    cr.arc(16, 15, 9, -math.pi / 3, math.pi / 3)


def grid_squares(cr):
    for x in (4, 17):
        for y in (4, 17):
            rounded_rect(cr, x, y, 9, 9, 2)


def gauge_arc(cr):
    cr.arc(15, 20, 11, math.pi, 2 * math.pi)


def gauge_needle(cr):
    cr.move_to(15, 20)
    cr.line_to(21, 12)


def thumb(cr):
    poly(cr, [(9, 13), (14, 4), (17, 5), (16, 12), (25, 12), (26, 15), (23, 26), (9, 26)])
    cr.rectangle(3, 13, 4, 13)


def left_arrow(cr):
    poly(cr, [(27, 12), (13, 12), (13, 6), (3, 15), (13, 24), (13, 18), (27, 18)])


def right_arrow(cr):
    poly(cr, [(3, 12), (17, 12), (17, 6), (27, 15), (17, 24), (17, 18), (3, 18)])


def circling_arrow(cr):
    cr.arc(15, 15, 10, -math.pi / 3, 1.5 * math.pi)


def circling_arrow_head(cr):
    poly(cr, [(18, 2), (26, 7), (17, 11)])


def minus_circle_mark(cr):
    cr.rectangle(8, 13.5, 14, 3)


def cross_mark(cr):
    cr.move_to(9, 9)
    cr.line_to(21, 21)
    cr.move_to(21, 9)
    cr.line_to(9, 21)


def tag_outline(cr):
    poly(cr, [(5, 8), (17, 8), (26, 15), (17, 22), (5, 22)])


def tag_hole(cr):
    circle(cr, 10, 15, 2)


def reminder_circle(cr):
    circle(cr, 10, 15, 6)


def reminder_plus(cr):
    cr.move_to(23, 10)
    cr.line_to(23, 20)
    cr.move_to(18, 15)
    cr.line_to(28, 15)


# Scales a shape about the centre of the 30-point box, to fit it inside a badge.
def enlarged_about(shape, factor):
    def draw(cr):
        cr.save()
        cr.translate(15 * (1 - factor), 15 * (1 - factor))
        cr.scale(factor, factor)
        shape(cr)
        cr.restore()
    return draw


# Draws a shape as a line of the given width even where it is cleared out of a badge.
def stroked(shape, width):
    def draw(cr):
        shape(cr)
        cr.set_line_width(width)
    return draw


def flag_pole(cr):
    cr.move_to(7, 4)
    cr.line_to(7, 27)


def flag_cloth(cr):
    cr.move_to(7, 5)
    cr.curve_to(12, 2, 16, 8, 24, 5)
    cr.line_to(24, 16)
    cr.curve_to(16, 19, 12, 13, 7, 16)
    cr.close_path()


def clock_hands_cut(cr):
    cr.set_line_width(2.5)
    poly(cr, [(15, 8), (15, 15), (20, 18)], close=False)


def timer_body(cr):
    circle(cr, 15, 17, 10.5)


def timer_crown(cr):
    cr.rectangle(12, 2, 6, 2.5)
    cr.move_to(15, 4.5)
    cr.line_to(15, 6.5)
    cr.move_to(24, 7)
    cr.line_to(26, 9)


def timer_hand(cr):
    poly(cr, [(15, 17), (15, 10)], close=False)
    cr.new_sub_path()
    circle(cr, 15, 17, 1)


def action_bolt(cr):
    lightning_bolt(cr)


def heart_badge(cr):
    cr.move_to(23, 29)
    cr.curve_to(15, 23, 16, 17, 20, 17)
    cr.curve_to(22, 17, 23, 19, 23, 19)
    cr.curve_to(23, 19, 24, 17, 26, 17)
    cr.curve_to(30, 17, 31, 23, 23, 29)
    cr.close_path()


def small_bolt(cr):
    poly(cr, [(14, 2), (4, 15), (11, 15), (9, 26), (20, 11), (13, 11)])


def location_arrow(cr):
    poly(cr, [(26, 4), (15, 27), (13, 17), (3, 15)])


def map_sheet(cr):
    poly(cr, [(3, 7), (10, 4), (20, 7), (27, 4), (27, 23), (20, 26), (10, 23), (3, 26)])


def map_folds(cr):
    cr.set_line_width(1.5)
    cr.move_to(10, 4)
    cr.line_to(10, 23)
    cr.move_to(20, 7)
    cr.line_to(20, 26)


def pin_on_map(cr):
    cr.move_to(15, 22)
    cr.curve_to(12, 17, 10, 15, 10, 12.5)
    cr.arc(15, 12.5, 5, math.pi, 0)
    cr.curve_to(20, 15, 18, 17, 15, 22)
    cr.close_path()


def door_frame(cr):
    poly(cr, [(12, 9), (12, 4), (26, 4), (26, 26), (12, 26), (12, 21)], close=False)


# A line from the start to the end with an open head: from one wing to the end and on to the other.
def line_arrow(start, end, wings):
    def draw(cr):
        cr.move_to(*start)
        cr.line_to(*end)
        poly(cr, [wings[0], end, wings[1]], close=False)
    return draw


arrow_in = line_arrow((3, 15), (19, 15), ((14, 10), (14, 20)))
arrow_out = line_arrow((11, 15), (27, 15), ((22, 10), (22, 20)))


def exit_frame(cr):
    poly(cr, [(18, 9), (18, 4), (4, 4), (4, 26), (18, 26), (18, 21)], close=False)


def exclamations(cr):
    for x in (8, 15, 22):
        rounded_rect(cr, x - 1.75, 5, 3.5, 14, 1.5)
        circle(cr, x, 24, 2)


def exclamations_ring(cr):
    rounded_rect(cr, 2, 2, 26, 26, 6)


def tray(cr):
    poly(cr, [(3, 17), (3, 26), (27, 26), (27, 17)], close=False)


arrow_down_into_tray = line_arrow((15, 3), (15, 19), ((9, 13), (21, 13)))
toolbar_arrow_up = line_arrow((15, 26), (15, 5), ((7, 13), (23, 13)))


def box_lid(cr):
    rounded_rect(cr, 3, 5, 24, 7, 1.5)
    rounded_rect(cr, 5, 12, 20, 14, 1.5)


def box_slot(cr):
    rounded_rect(cr, 11, 15, 8, 3, 1.5)


IMAGES = [
    # The scanner's torch button.
    ("sun-selected", 30, [(sun_disc, "fill"), (sun_rays, "stroke")]),
    ("notepad", 28, [(document, "stroke"), (document_lines, "fill")]),
    ("location-pin", 28, [(map_pin, "fill"), (map_pin_hole, "clear")]),
    ("home", 28, [(home, "fill")]),
    ("contact", 28, [(male, "fill")]),
    ("phone", 28, [(phone, "fill"), (phone_screen, "clear")]),
    ("envelope", 28, [(envelope, "stroke"), (envelope_flap, "stroke")]),
    ("chat", 28, [(chat, "fill")]),
    ("globe", 28, [(globe, "stroke"), (globe_lines, "stroke")]),
    ("photo", 28, [(photo_frame, "stroke"), (photo_scene, "fill")]),
    ("paste", 28, [(clipboard, "stroke"), (clipboard_clip, "fill")]),
    ("date", 28, [(calendar, "stroke"), (day_text("31"), "fill")]),
    ("calendar", 28, [(calendar, "stroke"), (calendar_marks, "fill")]),
    ("checkmark", 28, [(checkmark, "fill")]),
    ("keyhole", 28, [(keyhole, "fill"), (keyhole_slot, "clear")]),
    ("box", 28, [(parcel, "stroke"), (parcel_edges, "stroke")]),
    ("settings", 28, [(gear, "fill"), (gear_hole, "clear")]),
    ("media-item", 28, [(note_square, "fill"), (note_in_square, "clear")]),
    ("media-item-collection", 28, [(notes_stacked, "stroke"), (note_in_stack, "fill")]),
    ("media-query", 28, [(query_note, "fill"), (query_lens, "stroke")]),
    ("rss", 28, [(feed, "fill"), (feed_arcs, "stroke")]),
    ("clock", 28, [(clock, "stroke"), (clock_hands, "stroke")]),
    ("qrcode", 28, [(qr, "fill")]),
    ("calculator", 28, [(calculator, "fill"), (calculator_keys, "clear")]),
    ("palette", 28, [(palette, "fill"), (palette_wells, "clear")]),
    ("stack-2", 28, [(stack(2), "stroke")]),
    ("rf", 28, [(radio_waves, "fill"), (radio_arcs, "stroke")]),
    ("photo-classification-result", 28, [(tagged_photo, "stroke"), (photo_tag, "fill")]),
    ("glance", 28, [(eye, "stroke"), (eye_pupil, "fill")]),
    # The glance tasks: a vertical or horizontal glance, and a group stacked in one.
    ("glance-v", 28, [(tile_frame, "stroke"), (rows_in_tile, "fill")]),
    ("glance-h", 28, [(tile_frame, "stroke"), (columns_in_tile, "fill")]),
    ("glance-group-v", 28, [(stacked_groups, "stroke")]),
    ("glance-group-h", 28, [(side_by_side_groups, "stroke")]),
    ("beaker", 28, [(beaker, "stroke"), (beaker_fill, "fill")]),
    ("chat-bubbles", 28, [(two_bubbles, "fill")]),
    ("magic-wand", 28, [(wand, "fill")]),
    ("compass", 28, [(compass, "stroke"), (compass_needle, "fill")]),
    ("help", 28, [(question_ring, "stroke"), (question_mark, "stroke")]),
    ("users", 28, [(two_people, "fill")]),
    ("filing-cabinet", 28, [(cabinet, "fill"), (cabinet_drawers, "clear")]),
    ("warning", 28, [(warning_triangle, "fill"), (warning_mark, "clear")]),
    ("eye", 28, [(eye, "stroke"), (eye_pupil, "fill")]),
    ("siri", 28, [(voice_wave, "fill")]),
    ("forward", 28, [(forward_arrow, "fill")]),
    ("list", 28, [(list_frame, "stroke"), (list_lines, "fill")]),
    ("albums", 28, [(photo_stack, "stroke"), (albums_mark, "fill")]),
    ("photos", 28, [(photo_frame, "stroke"), (photo_scene, "fill")]),
    ("star", 28, [(star, "stroke")]),
    ("star-selected", 28, [(star, "fill")]),
    ("play", 28, [(play_triangle, "fill")]),
    ("pause", 28, [(pause_bars, "fill")]),
    ("stop", 28, [(stop_square, "fill")]),
    ("fast-forward", 28, [(fast_forward_triangles, "fill")]),
    ("rewind", 28, [(rewind_triangles, "fill")]),
    ("skip-back", 28, [(skip_back_mark, "fill")]),
    ("trash", 28, [(trash_can, "stroke")]),
    ("record-selected", 28, [(record_ring, "stroke"), (record_dot, "fill")]),
    ("stop-selected", 28, [(record_ring, "stroke"), (stop_in_ring, "fill")]),
    ("record-big", 56, [(enlarged(record_ring, 56 / 30), "stroke"), (enlarged(record_dot, 56 / 30), "fill")]),
    ("stop-big", 56, [(enlarged(record_ring, 56 / 30), "stroke"), (enlarged(stop_in_ring, 56 / 30), "fill")]),
    ("location-target", 40, [(enlarged(target_ring, 40 / 30), "stroke"), (enlarged(target_ticks, 40 / 30), "stroke"),
                             (enlarged(target_dot, 40 / 30), "fill")]),
    ("more", 28, [(three_dots, "fill")]),
    ("compose", 28, [(compose_box, "stroke"), (compose_pen, "fill")]),
    ("send", 28, [(paper_plane, "stroke"), (paper_plane_fold, "stroke")]),
    ("send-selected", 28, [(round_badge, "fill"), (plane_in_badge, "clear")]),
    ("microphone-1", 28, [(microphone, "fill"), (microphone_stand, "stroke")]),
    ("copy", 28, [(two_sheets, "stroke")]),
    ("sound", 28, [(speaker, "stroke"), (speaker_waves, "stroke")]),
    ("sound-selected", 28, [(speaker, "fill"), (speaker_waves, "stroke")]),
    ("play-selected", 28, [(round_badge, "fill"), (play_triangle, "clear")]),
    ("pause-selected", 28, [(round_badge, "fill"), (pause_bars, "clear")]),
    ("checkmark-selected", 28, [(round_badge, "fill"), (checkmark, "clear")]),
    ("all-actions", 28, [(grid_squares, "fill")]),
    ("camera", 28, [(camera, "fill"), (camera_lens, "clear")]),
    ("gauge-small", 28, [(gauge_arc, "stroke"), (gauge_needle, "stroke")]),
    ("thumbs-up", 28, [(thumb, "stroke")]),
    ("thumbs-up-selected", 28, [(thumb, "fill")]),
    ("arrow-left", 28, [(left_arrow, "fill")]),
    ("arrow-right", 28, [(right_arrow, "fill")]),
    ("refresh", 28, [(circling_arrow, "stroke"), (circling_arrow_head, "fill")]),
    ("share", 28, [(share, "fill"), (share_tray, "fill")]),
    ("delete", 28, [(plus_circle, "stroke"), (minus_circle_mark, "fill")]),
    ("close", 28, [(round_badge, "fill"), (cross_mark, "clear")]),
    ("type-list", 34, [(square_brackets, "stroke")]),
    ("type-map", 34, [(curly_brackets, "stroke")]),
    # Sort Array's order: ascending, descending, by how often items were chosen.
    ("sort-ascending", 28, [(arrow_up, "fill"), (sort_bars([6, 10, 14]), "fill")]),
    ("sort-descending", 28, [(arrow_down, "fill"), (sort_bars([14, 10, 6]), "fill")]),
    ("sort-by-favorites", 28, [(small_star, "fill"), (sort_bars([14, 10, 6]), "fill")]),
    # The rows of album choosers.
    ("wallpaper", 28, [(wallpaper_frame, "stroke"), (wallpaper_scene, "fill")]),
    # The reminders screens: a tag of the tag chooser, and the toolbar's new reminder.
    ("tag", 28, [(tag_outline, "fill"), (tag_hole, "clear")]),
    ("reminder-add", 28, [(reminder_circle, "stroke"), (reminder_plus, "stroke")]),
    # The reminders screens' keyboard bar, groups and smart lists; a "-selected" form is filled.
    ("flag", 28, [(flag_pole, "stroke"), (flag_cloth, "stroke")]),
    ("flag-selected", 28, [(flag_pole, "stroke"), (flag_cloth, "fill")]),
    ("clock-selected", 28, [(clock, "fill"), (clock_hands_cut, "clear")]),
    ("calendar-selected", 28, [(calendar, "fill"), (calendar_marks, "clear")]),
    ("box-selected", 28, [(box_lid, "fill"), (box_slot, "clear")]),
    ("location-pin-selected", 28, [(round_badge, "fill"), (enlarged_about(map_pin, 0.7), "clear")]),
    ("timer-1", 28, [(timer_body, "stroke"), (timer_crown, "stroke"), (timer_hand, "stroke")]),
    ("action", 28, [(action_bolt, "stroke")]),
    ("action-selected", 28, [(action_bolt, "fill")]),
    ("action-favorite", 28, [(small_bolt, "fill"), (heart_badge, "fill")]),
    ("location-arrow", 28, [(location_arrow, "stroke")]),
    ("location-arrow-selected", 28, [(location_arrow, "fill")]),
    ("map-location", 28, [(map_sheet, "stroke"), (map_folds, "stroke"), (pin_on_map, "fill")]),
    ("input", 28, [(door_frame, "stroke"), (arrow_in, "stroke")]),
    ("input-selected", 28, [(round_badge, "fill"), (stroked(enlarged_about(door_frame, 0.65), 2.2), "clear"),
                            (stroked(enlarged_about(arrow_in, 0.65), 2.2), "clear")]),
    ("output-selected", 28, [(round_badge, "fill"), (stroked(enlarged_about(exit_frame, 0.65), 2.2), "clear"),
                             (stroked(enlarged_about(arrow_out, 0.65), 2.2), "clear")]),
    ("priority", 28, [(exclamations_ring, "stroke"), (exclamations, "fill")]),
    ("priority-selected", 28, [(exclamations_ring, "fill"), (exclamations, "clear")]),
    ("tag-selected", 28, [(round_badge, "fill"), (enlarged_about(tag_outline, 0.7), "clear"),
                          (enlarged_about(tag_hole, 0.7), "fill")]),
    ("download-box", 28, [(tray, "stroke"), (arrow_down_into_tray, "stroke")]),
    ("arrow-up", 28, [(toolbar_arrow_up, "stroke")]),
]


def draw_image(path, size, shapes):
    scale = 2
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, size * scale, size * scale)
    cr = cairo.Context(surface)
    cr.scale(scale, scale)
    # The shapes are drawn in a 30-point box; badges in a box of their own size.
    if size < 30:
        cr.scale(size / 30, size / 30)
    cr.set_line_join(cairo.LINE_JOIN_ROUND)
    cr.set_line_cap(cairo.LINE_CAP_ROUND)
    for shape, how in shapes:
        cr.new_path()
        cr.set_line_width(2)
        cr.set_fill_rule(cairo.FILL_RULE_WINDING)
        cr.set_operator(cairo.OPERATOR_CLEAR if how == "clear" else cairo.OPERATOR_OVER)
        cr.set_source_rgba(0, 0, 0, 1)
        shape(cr)
        if how == "stroke" or cr.get_line_width() != 2:
            cr.stroke()
        else:
            cr.fill()
    cr.set_operator(cairo.OPERATOR_OVER)
    surface.write_to_png(path)


def main():
    glyphs = os.path.join(ROOT, "Glyphs")
    icons = os.path.join(ROOT, "Icons")
    os.makedirs(glyphs, exist_ok=True)
    os.makedirs(icons, exist_ok=True)
    for name, outlines, marks, cut in GLYPHS:
        for selected in (False, True):
            base = name + ("-selected" if selected else "")
            for scale, suffix in ((1, ""), (2, "@2x"), (3, "@3x")):
                draw_glyph(os.path.join(glyphs, base + suffix + ".png"), scale, outlines, marks, cut, selected)
    for uid, colours, name in APP_ICONS:
        draw_app_icon(os.path.join(icons, uid + ".png"), colours, name)
    for name, size, shapes in IMAGES:
        draw_image(os.path.join(IMAGES_ROOT, name + "@2x.png"), size, shapes)
    return 0


if __name__ == "__main__":
    sys.exit(main())
