#pragma once

// The sensor's acquisition settings as 32-bit integers. Where a parameter
// keeps a range, <Key>Min and <Key>Max hold the limits the sensor reported;
// the settings panel uses them as the limits of its controls.
struct SensorParameterSet {
    int GainVal = 0, GainValMin = 0, GainValMax = 0;
    int ExposureMode = 0;
    int ShutterTime = 0, ShutterTimeMin = 0, ShutterTimeMax = 0;
    int AutoShutterVal = 0, AutoShutterValMin = 0, AutoShutterValMax = 0;
    int DoubleShutter1 = 0, DoubleShutter1Min = 0, DoubleShutter1Max = 0;
    int DoubleShutter2 = 0, DoubleShutter2Min = 0, DoubleShutter2Max = 0;
    int LaserMode = 0;
    int TriggerMode = 0;
    int AutoTriggerFPS = 0, AutoTriggerFPSMin = 0, AutoTriggerFPSMax = 0;
    int AutoTriggerError = 0;
    int Methode = 0;
    int ReflexionFilter = 0;
    int RlcThresh = 0, RlcThreshMin = 0, RlcThreshMax = 0;
    int MinWidth = 0, MinWidthMin = 0, MinWidthMax = 0;
    int MaxWidth = 0, MaxWidthMin = 0, MaxWidthMax = 0;
    int ROI_X_PIX = 0, ROI_X_PIXMin = 0, ROI_X_PIXMax = 0;
    int ROI_Y_PIX = 0, ROI_Y_PIXMin = 0, ROI_Y_PIXMax = 0;
    int ROI_DX_PIX = 0, ROI_DX_PIXMin = 0, ROI_DX_PIXMax = 0;
    int ROI_DY_PIX = 0, ROI_DY_PIXMin = 0, ROI_DY_PIXMax = 0;
    int EthernetSendNoWait = 0;
    int EthernetPackNr = 0, EthernetPackNrMin = 0, EthernetPackNrMax = 0;
    int Algorithm = 0;
    int ROI_X_MM = 0;
    int ROI_Z_MM = 0;
    int ROI_DX_MM = 0;
    int ROI_DZ_MM = 0;
    int DataMode = 0;
    int NbrLines = 0, NbrLinesMin = 0, NbrLinesMax = 0;
    int LibVersion = 0;
    int CameraSNR = 0;
    int SubSample = 0;
    int AutoShutterMin = 0;
    int AutoShutterMax = 0;
    int SpeckleFilter = 0;
    int MedianFilter = 0;

    // Values and ranges as the client assumes them before any sensor or
    // file has spoken.
    void setDefaults();
};
