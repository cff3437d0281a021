#!/usr/bin/env python3
"""Writes the plotter files the conformance checks and the golden traces
read: lines, polylines, rectangles, circles, wedges, arcs and fills with
pen changes; labels in every origin, size and direction; scaling with IP,
SC, IR, RO and a polygon-mode figure."""
import os

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")

shapes = "\r\n".join([
    "IN;IP0,0,4000,3000;SP1;PU0,0;PD4000,0,4000,3000,0,3000,0,0;",
    "SP2;PU500,500;PD1500,2500,2500,500,3500,2500;",
    "PA;PU200,200;EA800,800;RA900,900;",
    "SP3;PU2000,1500;CI400;",
    "SP4;FT3,10,45;PU3000,600;WG300,0,90;EW350,90,120;",
    "SP5;PU1000,1200;AA1000,1000,180;PU1200,200;AT1400,400,1600,200;",
    "PR;PU100,100;PD200,0,0,200,-200,0;PA;",
    "LT2;PU100,2800;PD3900,2800;LT;PW3,6;PU100,2900;PD3900,2900;",
    "PC6,0,128,255;SP6;PU300,1800;ER400,300;",
    "SP0;PU;SP9;PD3950,2950;PU;",
]) + "\r\n"

labels = ";".join([
    "IN", "SP1", "DT*,1", "SI0.3,0.4", "PU100,3000", "LBPlotted label*",
    "DT;", "LO1", "PU100,2600", "LBOrigin one\x03",
    "LO5", "PU2000,2600", "LBCentred\x03", "LO9", "PU3900,2600", "LBRight\x03",
    "SR1.5,2.5", "PU100,2000", "LBRelative size\x03",
    "DI0,1", "DV1", "PU500,1500", "LBDown\x03", "DV0", "DR-1,1", "PU2000,1000", "LBTurned\x03",
    "SL0.4", "ES0.5,0", "PU100,600", "LBSlanted, spaced\x03", "SL0",
    "SD1,21,2,1,4,14,5,1,6,3", "SS", "PU100,300", "LBStandard\x03",
    "AD1,21,2,0,3,12,4,10", "SA", "CP2,1", "LBAlternate\x03", "SS", "CP", "LBNext line\x03",
    "MGignored message\x03", "BP1,\"title\",5,1", "PU",
]) + ";"

scaled = ";".join([
    "IN", "IP0,0,8000,6000", "SC0,100,0,100", "SP1", "PU0,0", "PD100,0,100,100,0,100,0,0",
    "SC", "IR10,10,90,90", "PU200,200", "PD600,200",
    "IP0,0,4000,3000", "RO90", "PU100,100", "PD500,500", "RO0",
    "PM", "PU1000,1000", "PD1500,1000,1250,1500,1000,1000", "PM2", "FT1", "FP", "EP",
    "PM", "PU2000,1000", "PD2500,1000,2500,1500", "PM2", "EP",
    "PM", "PD10,10", "IW100,100,3000,2500", "PU50,50", "PD3500,2800", "IW", "PU",
]) + ";"

for name, text in (("shapes.plt", shapes), ("labels.hpgl", labels), ("scaled.plt", scaled)):
    with open(os.path.join(here, name), "wb") as f:
        f.write(text.encode("latin-1"))
