/ --------------------------------------------
/ The format of this file is consistent with Geosoft ASCII import of ARRAY CHANNELs.
/ Data columns are;
/         1           2           3           4           5          6          7          8          9         10         11       12       13       14       15       16       17           18           19           20           21           22           23
       EAST       NORTH    DISTANCE  midpoint_E  midpoint_N     Depth1     Depth2     Depth3     Depth4     Depth5     Depth6    Cond1    Cond2    Cond3    Cond4    Cond5    Cond6        Time1        Time2        Time3        Time4        Time5        Time6
    5000.00     7000.00        0.00     4900.00     7025.00     -10.25     -22.50     -41.00     -70.75    -120.00       *       12.50    25.00    40.00     8.00     2.25       *  0.125000     0.250000     0.500000      1.00000      2.00000             *    
    5050.00     7005.00       50.25     4950.00     7030.00     -12.00     -33.50     -64.00       *          *          *       15.00    30.00    45.00       *        *        *  0.125000     0.500000      1.00000             *            *            *    
    5150.00     7015.00      150.75     5050.00     7040.00      -8.00     -16.00       *          *          *          *       50.00    60.00       *        *        *        *  0.125000     0.250000             *            *            *            *    
