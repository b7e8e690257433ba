"""GDAL (python3-gdal) as a producer: `make` builds a table through OGR's
Shapefile driver from a JSON description on stdin (a layer without geometry
is a lone .dbf), `read` prints what OGR itself reads from a table.

Run it with Debian's /usr/bin/python3, where python3-gdal installs.
"""

import json
import sys

from osgeo import gdal, ogr

gdal.UseExceptions()
gdal.PushErrorHandler("CPLQuietErrorHandler")


def field_defn(f):
    kind, width, decimals = f["type"], f["width"], f.get("decimals", 0)
    if f.get("ogr") == "real":
        # OGR's own width and precision for a real number (24 and 15).
        return ogr.FieldDefn(f["name"], ogr.OFTReal)
    if kind == "L":
        defn = ogr.FieldDefn(f["name"], ogr.OFTInteger)
        defn.SetSubType(ogr.OFSTBoolean)
        return defn
    if kind == "C":
        defn = ogr.FieldDefn(f["name"], ogr.OFTString)
    elif kind == "D":
        return ogr.FieldDefn(f["name"], ogr.OFTDate)
    elif kind == "N" and decimals:
        defn = ogr.FieldDefn(f["name"], ogr.OFTReal)
        defn.SetPrecision(decimals)
    elif kind == "N":
        defn = ogr.FieldDefn(f["name"], ogr.OFTInteger if width < 10 else ogr.OFTInteger64)
    else:
        raise ValueError(f"OGR writes no field of type {kind}")
    defn.SetWidth(width)
    return defn


def make(description):
    path = description["file"]
    source = ogr.GetDriverByName("ESRI Shapefile").CreateDataSource(path)
    layer = source.CreateLayer(description.get("layer", "t"), geom_type=ogr.wkbNone)
    for f in description["fields"]:
        layer.CreateField(field_defn(f))
    for record in description["records"]:
        feature = ogr.Feature(layer.GetLayerDefn())
        for i, (f, value) in enumerate(zip(description["fields"], record["values"])):
            if value is None:
                continue
            feature.SetField(i, value.replace("-", "/") if f["type"] == "D" else value)
        layer.CreateFeature(feature)
    source = None
    deleted = [n for n, r in enumerate(description["records"]) if r["deleted"]]
    if deleted:
        # Without AUTO_REPACK=NO the driver drops deleted records when the file closes.
        source = gdal.OpenEx(path, gdal.OF_VECTOR | gdal.OF_UPDATE, open_options=["AUTO_REPACK=NO"])
        layer = source.GetLayer(0)
        for n in deleted:
            layer.DeleteFeature(n)
        source = None


LETTERS = {ogr.OFTString: "C", ogr.OFTDate: "D", ogr.OFTInteger: "N", ogr.OFTInteger64: "N", ogr.OFTReal: "N"}


def read(path):
    source = gdal.OpenEx(path, gdal.OF_VECTOR)
    layer = source.GetLayer(0)
    defn = layer.GetLayerDefn()
    fields = []
    for i in range(defn.GetFieldCount()):
        fd = defn.GetFieldDefn(i)
        fields.append({"name": fd.GetName(), "type": LETTERS.get(fd.GetType(), "?"), "width": fd.GetWidth(),
                       "decimals": fd.GetPrecision()})
    count = layer.GetFeatureCount()
    live = {}
    for feature in layer:
        values = []
        for i in range(defn.GetFieldCount()):
            if not feature.IsFieldSetAndNotNull(i):
                values.append(None)
            elif defn.GetFieldDefn(i).GetType() == ogr.OFTDate:
                y, m, d = feature.GetFieldAsDateTime(i)[:3]
                values.append(f"{y:04}{m:02}{d:02}")
            elif defn.GetFieldDefn(i).GetType() == ogr.OFTString:
                values.append(feature.GetFieldAsString(i))
            else:
                values.append(feature.GetFieldAsDouble(i))
        live[feature.GetFID()] = values
    records = [{"deleted": n not in live, "raw": None, "values": live.get(n)} for n in range(count)]
    return {"fields": fields, "records": records}


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(json.load(sys.stdin))
    else:
        json.dump(read(sys.argv[2]), sys.stdout)
