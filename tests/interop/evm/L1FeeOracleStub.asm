; Stands in for the rollup's L1 fee oracle: any call, getL1Fee(bytes) included, returns
; the word 0x5af3107a4000 (100,000,000,000,000 wei). Runtime bytecode in L1FeeOracleStub.hex.
0000  655af3107a4000   PUSH6 5af3107a4000
0007  6000             PUSH1 00
0009  52               MSTORE
000a  6020             PUSH1 20
000c  6000             PUSH1 00
000e  f3               RETURN
